/*
 * Builds module configuration records from reply entries. Text fields are read through replyText
 * and the colour through colorFromString, and any other key is answered from the kept dictionary.
 */
#include "src/app/core/AppConf.h"

#include "src/app/core/ReplyFields.h"
#include "src/common/ext/UIColorAdditions.h"

namespace app::core {

using platform::Value;

namespace {

// The "api" dictionary, or the entry itself when "api" is anything else.
Value appConfApiObject(const Value& entry) {
    const Value api = entry["api"];
    // For example, an entry whose "api" is text, or absent, has its addresses read from its own
    // "type", "list", "hot" and "url".
    return api.isDictionary() ? api : entry;
}

}  // namespace

AppConfRef AppConf::create(const Value& entry) { return std::make_shared<AppConf>(entry); }

AppConfRef AppConf::from(const Value& entry) { return entry.isDictionary() ? create(entry) : nullptr; }

AppConf::AppConf(const Value& entry)
    : dict_(entry.dict()),
      icon_(replyText(entry["icon"], ReplyTextKinds::TextOnly)),
      title_(replyText(entry["title"], ReplyTextKinds::TextOnly)),
      tabName_(replyText(entry["tabName"], ReplyTextKinds::TextOnly)),
      color_(common::ext::colorFromString(entry["color"])) {
    // A tabName that reads as none takes the title, which may itself be none.
    if (!tabName_) tabName_ = title_;
    const Value api = appConfApiObject(entry);
    typeApi_ = replyText(api["type"], ReplyTextKinds::TextOnly);
    listApi_ = replyText(api["list"], ReplyTextKinds::TextOnly);
    hotApi_ = replyText(api["hot"], ReplyTextKinds::TextOnly);
    url_ = replyText(api["url"], ReplyTextKinds::TextOnly);
}

// Absent when the record holds no dictionary.
Value AppConf::valueForKey(std::string_view key) const { return dict_ ? dict_->get(key) : Value(); }

Value AppConf::actions() const { return valueForKey("actions"); }

}  // namespace app::core
