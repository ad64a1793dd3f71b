#pragma once
// Stand-in of the sharing framework as the settings screens and the detail screens use it:
// share items, sharers created by class name, logout by class name and the helper that hides
// what sharing presented. Sharers answer "not authorised" unless a test scripted otherwise
// (InterimCalls), so a share prompts for authorisation and keeps the share pending; every call
// is recorded. The configuration is the framework's own (sns::sharing::ShareConfiguration).
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace platform::ui {
class UIImage;
class UIViewController;
}  // namespace platform::ui

namespace app::core::interim {

inline constexpr const char* kShareAuthDidFinish = "ShareAuthDidFinish";

enum class ShareType : int { Undefined = 0, URL = 1, Text = 2 };

class ShareItem : public platform::Object {
public:
    static std::shared_ptr<ShareItem> URL(std::string url, std::string title);
    static std::shared_ptr<ShareItem> text(std::string text);
    ShareType shareType() const noexcept { return type_; }
    const std::string& url() const noexcept { return url_; }
    const std::string& title() const noexcept { return title_; }
    const std::string& itemText() const noexcept { return text_; }
    const std::shared_ptr<platform::ui::UIImage>& image() const noexcept { return image_; }
    // Null clears it.
    void setImage(std::shared_ptr<platform::ui::UIImage> image) { image_ = std::move(image); }
    std::string className() const override { return "ShareItem"; }

private:
    ShareType type_ = ShareType::Undefined;
    std::string url_, title_, text_;
    std::shared_ptr<platform::ui::UIImage> image_;
};

class Sharer : public platform::Object {
public:
    // Records the class among the favourites of the item's type, creates the sharer by class
    // name, gives it the item and calls share(). Null for a class name that is not a sharer.
    static std::shared_ptr<Sharer> shareItem(std::string_view sharerClass, const std::shared_ptr<ShareItem>& item);

    // Not authorised: prompts and keeps the share pending. Authorised: sends when the
    // configuration ("allowAutoShare"; it must be installed) allows sharing at once, else shows
    // the form.
    virtual void share();
    // Whether a test scripted this class as authorised.
    virtual bool isAuthorized() const;
    // Answers isAuthorized(); when not, starts the authorisation.
    virtual bool authorize();
    // Asks for a login. A scripted success marks the class authorised; either way the
    // notification "ShareAuthDidFinish" follows with {"success": bool}.
    virtual void promptAuthorization();
    // Removes the class's stored credentials (the scripted authorisation).
    virtual void logout();

    const std::shared_ptr<ShareItem>& item() const noexcept { return item_; }
    void setItem(std::shared_ptr<ShareItem> item) { item_ = std::move(item); }
    bool hasPendingShare() const noexcept { return pendingShare_; }

private:
    std::shared_ptr<ShareItem> item_;
    bool pendingShare_ = false;
};

class ShareLogout {
public:
    // Logs the sharer class out and shows "Logged Out!"; NO for a class name that is no sharer.
    [[nodiscard]] static bool send(std::string_view sharerClass);
};

class ShareCenter : public platform::Object {
public:
    static std::shared_ptr<ShareCenter> currentHelper();
    // Records the sharer class as a favourite of the share type.
    static void pushOnFavorites(std::string_view sharerClass, ShareType type);
    // Dismisses the screen the framework presented, if there is one; a second call does nothing.
    static void hideCurrentViewControllerAnimated(bool animated);
    // What the framework presents from now on (the stand-in presents nothing itself).
    void setCurrentView(const std::shared_ptr<platform::ui::UIViewController>& controller);
    std::shared_ptr<platform::ui::UIViewController> currentView() const { return current_.lock(); }
    std::string className() const override { return "ShareCenter"; }

private:
    std::weak_ptr<platform::ui::UIViewController> current_;
};

}  // namespace app::core::interim
