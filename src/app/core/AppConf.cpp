#include "src/app/core/AppConf.h"

#include "src/common/ext/UIColorAdditions.h"

namespace app::core {

using platform::Value;

namespace {

std::optional<std::string> appConfText(const Value& v) {
    if (v.isString()) return v.str();
    return std::nullopt;
}

// The "api" dictionary, or the entry itself when "api" is anything else.
Value appConfApiObject(const Value& entry) {
    const Value api = entry["api"];
    return api.isDictionary() ? api : entry;
}

}  // namespace

AppConfRef AppConf::create(const Value& entry) { return std::make_shared<AppConf>(entry); }

AppConf::AppConf(const Value& entry)
    : dict_(entry.dict()),
      icon_(appConfText(entry["icon"])),
      title_(appConfText(entry["title"])),
      tabName_(appConfText(entry["tabName"])),
      color_(common::ext::colorFromString(entry["color"])) {
    if (!tabName_) tabName_ = title_;
    const Value api = appConfApiObject(entry);
    typeApi_ = appConfText(api["type"]);
    listApi_ = appConfText(api["list"]);
    hotApi_ = appConfText(api["hot"]);
    url_ = appConfText(api["url"]);
}

Value AppConf::valueForKey(std::string_view key) const { return dict_ ? dict_->get(key) : Value(); }

Value AppConf::actions() const { return valueForKey("actions"); }

}  // namespace app::core
