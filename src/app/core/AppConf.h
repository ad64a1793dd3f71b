#pragma once
// AppConf: the configuration record of one module, built from its entry in the configuration
// reply's "apps" list. The addresses come from the entry's "api" object when that is a
// dictionary, else from the entry itself. A field whose value is not text reads as none, so a
// malformed entry gives an emptier record, never a crash. Modules derive from it (their API
// records) and set fields on their own copies.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/ui/UIColor.h"

namespace app::core {

class AppConf;
using AppConfRef = std::shared_ptr<AppConf>;

class AppConf : public platform::Object {
public:
    // From a module entry; anything but a dictionary gives a record with no fields (and a
    // black colour, as for an entry without "color").
    static AppConfRef create(const platform::Value& entry);
    // The typed read of a reply entry: none for anything but a dictionary.
    static AppConfRef from(const platform::Value& entry);
    explicit AppConf(const platform::Value& entry);
    std::string className() const override { return "AppConf"; }

    // The entry's value under any key ("id", "position", "hasSubCate", ...); absent when none.
    platform::Value valueForKey(std::string_view key) const;
    // valueForKey("actions").
    platform::Value actions() const;

    const platform::DictRef& dict() const { return dict_; }
    void setDict(platform::DictRef dict) { dict_ = std::move(dict); }
    const std::optional<std::string>& icon() const { return icon_; }
    void setIcon(std::optional<std::string> v) { icon_ = std::move(v); }
    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> v) { title_ = std::move(v); }
    // "tabName", or the title when the entry has none.
    const std::optional<std::string>& tabName() const { return tabName_; }
    void setTabName(std::optional<std::string> v) { tabName_ = std::move(v); }
    // "color" as hexadecimal text; black when it is missing or unreadable.
    const platform::ui::UIColorRef& color() const { return color_; }
    void setColor(platform::ui::UIColorRef v) { color_ = std::move(v); }
    // The API object's "type", "list", "hot" and "url".
    const std::optional<std::string>& typeApi() const { return typeApi_; }
    void setTypeApi(std::optional<std::string> v) { typeApi_ = std::move(v); }
    const std::optional<std::string>& listApi() const { return listApi_; }
    void setListApi(std::optional<std::string> v) { listApi_ = std::move(v); }
    const std::optional<std::string>& hotApi() const { return hotApi_; }
    void setHotApi(std::optional<std::string> v) { hotApi_ = std::move(v); }
    const std::optional<std::string>& url() const { return url_; }
    void setUrl(std::optional<std::string> v) { url_ = std::move(v); }

private:
    platform::DictRef dict_;
    std::optional<std::string> icon_;
    std::optional<std::string> title_;
    std::optional<std::string> tabName_;
    platform::ui::UIColorRef color_;
    std::optional<std::string> typeApi_;
    std::optional<std::string> listApi_;
    std::optional<std::string> hotApi_;
    std::optional<std::string> url_;
};

}  // namespace app::core
