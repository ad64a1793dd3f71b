#pragma once
// AddActionViewController: what every detail screen does with the record it shows. It posts the
// typed comment under the module word (`mod`), offers the "Comment" bar button that opens the
// record's comment list, the share sheet (e-mail, Sina, Tencent, Renren) and the favourite button.
// Subclasses supply the record and answer the hooks (share texts, favourite state and toggle, what
// follows an accepted comment). A record without an id cannot be commented on.
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/MFMailComposeViewController.h"
#include "platform/ui/UIActionSheet.h"
#include "src/app/core/RequestStatus.h"
#include "src/app/media/Record.h"
#include "src/app/media/screens/AddCommentBaseController.h"

namespace platform::ui {
class UIButton;
}
namespace common::http {
class HttpRequest;
}
namespace sns::clients::sina {
class SinaEngine;
}

namespace app::media {

// Pool key of the comment post.
inline constexpr const char* kSendCommentKey = "send_comment";

class AddActionViewController : public AddCommentBaseController,
                                public platform::ui::UIActionSheetDelegate,
                                public platform::ui::MFMailComposeViewControllerDelegate {
public:
    ~AddActionViewController() override;

    // The base's, then updateFavButton.
    void viewDidLoad() override;

    void setRecord(RecordRef record) { record_ = std::move(record); }
    const RecordRef& record() const noexcept { return record_; }
    void setMod(std::string mod) { mod_ = std::move(mod); }
    const std::string& mod() const noexcept { return mod_; }
    void setActions(platform::DictRef actions) { actions_ = std::move(actions); }
    const platform::DictRef& actions() const noexcept { return actions_; }

    // Buttons a subclass places from its layout; the base only sets favButton's image.
    std::shared_ptr<platform::ui::UIButton> shareButton, favButton, commentButton, addCommentButton;

    // A right bar button "Comment" whose action is viewComment.
    void addViewCommentButton();
    // Pushes the record's comment list with this screen's mod, actions and record.
    virtual void viewComment(platform::Object* sender);
    // Opens the keyboard and with it the comment bar.
    virtual void addComment(platform::Object* sender);
    // Posts the text as a comment; answers YES at once.
    bool sendComment(const std::string& text) override;
    // Shows the share sheet.
    virtual void share(platform::Object* sender);
    // Opens the mail composer; nothing when the body is none.
    void shareToEmail(const std::optional<std::string>& recipient, const std::optional<std::string>& content,
                      const std::optional<std::string>& title, bool isHTML);
    void actionSheetClickedButtonAtIndex(platform::ui::UIActionSheet& sheet, int buttonIndex) override;
    // "Email has been sent!" or "Sent email fail!" (nothing for cancelled or saved); then the
    // composer goes, once.
    void mailComposeControllerDidFinishWithResult(platform::ui::MFMailComposeViewController& controller,
                                                  platform::ui::MFMailComposeResult result,
                                                  const platform::ErrorRef& error) override;
    // The Sina Weibo engine, made on first use; its stored authorisation is read again on each call.
    std::shared_ptr<sns::clients::sina::SinaEngine> sinaEngine();
    // A record without an id cannot be commented on.
    bool canSendComment() const override;
    // "fav" when isFavorite, else "fav_0", for the normal state.
    void updateFavButton();
    // Cancels the request, lets the engine go, releases the buttons.
    void reset() override;

    // ---- hooks ----
    virtual std::optional<std::string> shareContent() { return std::nullopt; }
    virtual std::optional<std::string> shareEmailTitle() { return std::nullopt; }
    virtual std::optional<std::string> shareEmailContent() { return std::nullopt; }
    virtual bool isFavorite() { return false; }
    // The favourite button's action: toggles, shows a message, updateFavButton.
    virtual void addFav(platform::Object* /*sender*/) {}
    // Called after an accepted comment, when the subclass answers YES to respondsToSendCommentOK.
    virtual bool respondsToSendCommentOK() const { return false; }
    virtual void sendCommentOK() {}

    std::string className() const override { return "AddActionViewController"; }

private:
    // The share sheet's rows.
    void shareBySina();
    void shareToSharer(const char* sharerClass, bool asURL);
    void commentPosted(const core::RequestStatus& status, const std::string& text);
    void commentFailed(const std::string& text);

    RecordRef record_;
    std::string mod_;
    platform::DictRef actions_;
    std::shared_ptr<sns::clients::sina::SinaEngine> sinaEngine_;
    // The favourite button as placed in the view tree; it outlives reset.
    std::weak_ptr<platform::ui::UIButton> favButtonInTree_;
};

}  // namespace app::media
