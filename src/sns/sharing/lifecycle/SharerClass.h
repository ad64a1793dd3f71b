#pragma once
// The class-level side of a sharer: one metaobject per sharer class, registered in
// platform::ClassRegistry under the class name. It answers what the class can do (title, id,
// capabilities, login form fields), makes its instances and runs the class operations (logout,
// isServiceAuthorized, the share entry points).
//
// A sharer class derives from SharerClass (mirroring the sharer's own hierarchy), overrides the
// capabilities that differ from the base answers and make(), and is registered once at start-up
// with SharerClass::registerClass (never by a static initialiser).
//
// The sharer id (credentials, favourites, the auto-share choice, the offline queue) defaults to
// the class name but is its own operation: a class may share under another id.
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/network/Url.h"
#include "src/sns/sharing/forms/ShareFormFieldSettings.h"
#include "src/sns/sharing/lifecycle/ShareItem.h"

namespace sns::sharing {

class Sharer;
using SharerRef = std::shared_ptr<Sharer>;

class SharerClass : public platform::Object {
public:
    // The sharer class registered under the name, or null.
    static std::shared_ptr<SharerClass> named(std::string_view className);
    // Registers (or replaces) the class under its name: created by name, its metaobject found
    // by name.
    static void registerClass(const std::shared_ptr<SharerClass>& sharerClass);

    const std::string& name() const noexcept { return name_; }

    // ---- capabilities (base answers) ----
    virtual std::string sharerTitle() const { return {}; }
    virtual std::string sharerId() const { return name_; }
    virtual bool canShareURL() const { return false; }
    virtual bool canShareText() const { return false; }
    virtual bool canShareImage() const { return false; }
    virtual bool canShareFile() const { return false; }
    virtual bool canGetUserInfo() const { return false; }
    virtual bool shareRequiresInternetConnection() const { return true; }
    virtual bool canShareOffline() const { return true; }
    virtual bool requiresAuthentication() const { return true; }
    virtual bool canAutoShare() const { return true; }
    virtual bool canShare() const { return true; }
    // 1 URL, 2 text, 3 image, 4 file, 5 user info; NO for any other type.
    bool canShareType(int type) const;
    virtual std::optional<std::string> authorizationFormCaption() const { return std::nullopt; }
    // "Username" ("username", user name row) and "Password" ("password", password row), no
    // start values.
    virtual std::vector<ShareFormFieldSettingsRef> authorizationFormFields() const;

    // ---- class operations ----
    // Removes the stored credential of every key of authorizationFormFields for the sharer id.
    virtual void logout() const;
    // A new sharer's isAuthorized.
    bool isServiceAuthorized() const;
    // A new sharer in two phases: made, then set up (it reads its configuration). Null for a
    // class that makes no instances.
    SharerRef create() const;
    // Pushes the sharer id onto the favourites of the item's type, creates the sharer, gives it
    // the item and shares. Null, with nothing done, for a null item.
    SharerRef shareItem(const ShareItemRef& item) const;
    // Create, fill the sharer's own item as the item constructors do, share. The favourites are
    // not touched.
    SharerRef shareURL(std::optional<platform::net::Url> url, ShareItem::Text title = std::nullopt) const;
    SharerRef shareImage(ShareItem::ImageRef image, ShareItem::Text title = std::nullopt) const;
    SharerRef shareText(ShareItem::Text text) const;
    SharerRef shareFile(std::optional<std::string> data, ShareItem::Text filename, ShareItem::Text mimeType,
                        ShareItem::Text title) const;
    SharerRef getUserInfo() const;

    std::string className() const override { return "SharerClass"; }

protected:
    explicit SharerClass(std::string name) : name_(std::move(name)) {}
    // A new instance of the class, not yet set up; null for a class that makes none.
    virtual SharerRef make() const { return nullptr; }

private:
    SharerRef shareFilled(const ShareItemRef& filled) const;

    std::string name_;
};

}  // namespace sns::sharing
