// The microblog screens: the stream and its open title menu, a forwarded status in full, a
// status's comments with the load-more row, the compose screen past the limit and an author's
// profile; then the client's compose panel with a picture and its login alert.
#include <memory>
#include <string>

#include "platform/ui/AnimationLog.h"
#include "platform/ui/Automation.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UITextView.h"
#include "platform/ui/UIWindow.h"
#include "src/app/weibo/WeiboCommentViewController.h"
#include "src/app/weibo/WeiboRootViewController.h"
#include "src/app/weibo/WeiboShareViewController.h"
#include "src/app/weibo/WeiboTextViewController.h"
#include "src/app/weibo/WeiboUserInfoViewController.h"
#include "src/common/ext/BDropMenu.h"
#include "src/common/ext/BIndicator.h"
#include "src/common/ext/TableView.h"
#include "src/common/ext/XUINavigationController.h"
#include "src/common/http/HttpRequest.h"
#include "src/sns/clients/sina/SinaLogInAlertView.h"
#include "src/sns/clients/sina/SinaSendView.h"
#include "tools/fixture-backend/FixtureBackend.h"
#include "tools/fixture-backend/FixturePictures.h"
#include "tools/fixture-backend/MicroblogFixtures.h"
#include "tools/fixture-backend/SinaRoutes.h"
#include "tools/gallery/GalleryEntry.h"

namespace tools::gallery {

namespace {

using platform::ui::Automation;

// The fixture's fifth status forwards one with a picture.
constexpr int kWeiboForwardIndex = 5;
// The distance between consecutive fixture status ids, as this file assumes it. With
// kWeiboForwardIndex 5, the id requested is kNewestStatusId − 5 × 1000003, that is kNewestStatusId
// − 5000015.
constexpr unsigned long long kWeiboStatusIdStep = 1000003;

// False both before the screen has a request under the key and while that request runs. The check
// therefore waits for a load to start and to finish.
bool weiboRequestDone(const common::ext::XUIViewController& screen, const char* key) {
    auto request = screen.requestForKey(key);
    return request && request->isFinished();
}

// A small sky-over-grass picture for the panel's thumbnail.
tools::fixture::RgbPicture weiboPanelPicture() {
    // The picture is 60 × 60, with three bytes per pixel in row order, 10800 bytes in all. Rows
    // where y < 36 (60 × 3 / 5) get the sky colour, and rows 36 to 59 get the grass colour.
    constexpr int kSide = 60;
    std::vector<uint8_t> rgb;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const bool sky = y < kSide * 3 / 5;
            rgb.push_back(sky ? 140 : 80);
            rgb.push_back(sky ? 190 : 150);
            rgb.push_back(sky ? 240 : 70);
        }
    // Returns width, height and the RGB bytes. Callers encode them with writeRgbPng.
    return {kSide, kSide, rgb};
}

// Quiet means no animation is pending and no BIndicator overlay is up, so the picture shows the
// final layout.
bool weiboQuiet() {
    return platform::ui::AnimationLog::pending().empty() && !common::ext::BIndicator::currentOverlay();
}

}  // namespace

EntryList weiboEntries(tools::fixture::FixtureBackend& backend) {
    // Function-local statics, so the lambdas below reach them without capturing them and they
    // outlive this call. galleryKeep's reference is bound once, on the first call.
    static auto& root = galleryKeep<std::shared_ptr<app::weibo::WeiboRootViewController>>();
    static auto& navigation = galleryKeep<std::shared_ptr<common::ext::XUINavigationController>>();
    static auto& window = galleryKeep<std::shared_ptr<platform::ui::UIWindow>>();
    static auto& compose = galleryKeep<std::shared_ptr<app::weibo::WeiboShareViewController>>();
    // Reads `navigation` each time it is called, so it is usable only after weibo-stream has
    // prepared.
    auto top = [] { return navigation->topViewController(); };
    EntryList entries;
    entries.push_back({"weibo-stream",
                       [&backend] {
                           // Clears earlier faults, closes any player and dismisses alerts left by
                           // earlier modules before this module builds its own window.
                           backend.setFault(tools::fixture::Fault::None);
                           closeGalleryPlayer();
                           for (const auto& alert : platform::ui::UIAlertView::visibleAlertViews())
                               alert->dismissWithClickedButtonIndex(0, false);
                           // The root, its navigation controller and its window are each replaced,
                           // so the later entries here all work on this stream.
                           root = app::weibo::WeiboRootViewController::create();
                           navigation = common::ext::XUINavigationController::create(root);
                           window = Automation::showRootViewController(navigation);
                       },
                       [] {
                           // Ready once the records have arrived, the title menu has items, the
                           // feeds request has finished and the screen is quiet.
                           return root->recordList() && !root->topDropMenu()->items().empty() &&
                                  weiboRequestDone(*root, app::weibo::kWeiboFeedsRequestKey) && weiboQuiet();
                       }});
    // Opens the title menu. The ready check also waits for its animation to end.
    entries.push_back({"weibo-menu-open", [] { root->showDropMenu(nullptr); },
                       [] { return root->topDropMenu()->isShow() && platform::ui::AnimationLog::pending().empty(); }});
    // The foot of the stream, where the "加载更多内容" button asks for older statuses.
    entries.push_back({"weibo-stream-load-more",
                       [] {
                           // Closes the menu the previous entry left open, so it does not cover
                           // the stream's foot.
                           root->topDropMenu()->hide();
                           const auto& table = root->tableView();
                           // Stops one point short of the very bottom. For example, content 1500
                           // high in bounds 480 high gives an offset of 1019.
                           const double end = table->contentSize().height - table->bounds().size.height - 1;
                           table->setContentOffset(platform::ui::CGPointMake(0, end), false);
                       },
                       [] {
                           const auto& table = root->tableView();
                           // The footer must exist and the offset must have moved, which shows the
                           // scroll took effect.
                           return !root->topDropMenu()->isShow() && table->tableFooterView() &&
                                  table->contentOffset().y > 0 && weiboQuiet();
                       }});
    entries.push_back({"weibo-status-forward",
                       [] {
                           root->topDropMenu()->hide();
                           // Only the id is given; the detail screen requests the full status
                           // itself. The ready check waits for that request and for the retweeted
                           // part.
                           const platform::Value status(platform::Dictionary::of(
                               {{"id", platform::Value(tools::fixture::MicroblogFixtures::kNewestStatusId -
                                                       kWeiboStatusIdStep * kWeiboForwardIndex)}}));
                           navigation->pushViewController(app::weibo::WeiboTextViewController::create(status), false);
                       },
                       [top] {
                           auto detail = std::dynamic_pointer_cast<app::weibo::WeiboTextViewController>(top());
                           // The picture is taken only once the reply has a retweeted_status
                           // dictionary, so the forwarded status shows in full.
                           return detail && detail->status()["retweeted_status"].isDictionary() &&
                                  weiboRequestDone(*detail, app::weibo::kWeiboStatusRequestKey) && weiboQuiet();
                       }});
    entries.push_back({"weibo-comments-load-more",
                       [top] {
                           // Opens the comments for the detail on top. The next ready check
                           // expects a WeiboCommentViewController there.
                           if (auto detail = std::dynamic_pointer_cast<app::weibo::WeiboTextViewController>(top()))
                               detail->comment();
                       },
                       [top] {
                           auto comments = std::dynamic_pointer_cast<app::weibo::WeiboCommentViewController>(top());
                           // hasMore ensures the list has a load-more row to show. The comments
                           // request must also have finished.
                           if (!comments || !comments->comments() || !comments->tableView()->hasMore() ||
                               !weiboRequestDone(*comments, app::weibo::kWeiboCommentsRequestKey) || !weiboQuiet())
                               return false;
                           // The foot of the list, where the load-more row is (short of the end,
                           // which would start it).
                           const auto& table = comments->tableView();
                           const double end = table->contentSize().height - table->bounds().size.height - 1;
                           // Scrolls only while above that point, and returns true in the same
                           // poll. The picture is therefore taken at the foot, and later polls do
                           // not move the list.
                           if (table->contentOffset().y < end)
                               table->setContentOffset(platform::ui::CGPointMake(0, end), false);
                           return true;
                       }});
    entries.push_back(
        {"weibo-compose-over-limit",
         [top] {
             auto comments = std::dynamic_pointer_cast<app::weibo::WeiboCommentViewController>(top());
             // Without the comments screen on top nothing is presented, and the ready check waits
             // until the wait runs out.
             if (!comments) return;
             compose = app::weibo::WeiboShareViewController::create(comments->status());
             compose->setPostType(app::weibo::kWeiboPostComment);
             std::string text;
             // 141 characters, enough to go past the compose screen's limit.
             for (int i = 0; i < 141; ++i) text += "评";
             compose->setContent(text);
             // The compose screen is presented over the comments in its own navigation controller.
             // `compose` keeps a handle so the next entry can dismiss it.
             comments->presentViewController(common::ext::XUINavigationController::create(compose), false);
         },
         [] { return compose && compose->isViewLoaded() && platform::ui::AnimationLog::pending().empty(); }});
    entries.push_back({"weibo-profile",
                       [top] {
                           // Dismisses compose and pops the comments, which brings the status
                           // detail back on top. Its author's profile is then pushed.
                           if (compose) compose->dismissViewControllerAnimated(false);
                           compose.reset();
                           navigation->popViewControllerAnimated(false);
                           if (auto detail = std::dynamic_pointer_cast<app::weibo::WeiboTextViewController>(top()))
                               detail->viewUserInfo();
                       },
                       [top] {
                           return std::dynamic_pointer_cast<app::weibo::WeiboUserInfoViewController>(top()) &&
                                  platform::ui::AnimationLog::pending().empty();
                       }});
    // Kept across the two entries that follow: the panel entry shows it, and the login-alert entry
    // hides it and releases it.
    static auto& panel = galleryKeep<std::shared_ptr<sns::clients::sina::SinaSendView>>();
    entries.push_back({"sina-send-panel",
                       [&backend] {
                           // Pops back to the stream, so the panel appears over it rather than
                           // over the profile.
                           navigation->popToRootViewControllerAnimated(false);
                           // The panel is given the fixture app key and secret, an API base on the
                           // backend's loopback port, a callback on the backend, a text, and the
                           // 60 × 60 picture encoded as PNG.
                           panel = sns::clients::sina::SinaSendView::create(
                               tools::fixture::kSinaAppKey, platform::Secret(tools::fixture::kSinaAppSecret),
                               "http://127.0.0.1:" + std::to_string(backend.port()) + "/sina",
                               backend.baseUrl() + "/mod/sns/callback.php", "今晚八点，本台直播元宵晚会，欢迎收看！",
                               platform::ui::UIImage::imageWithData(tools::fixture::writeRgbPng(weiboPanelPicture())));
                           panel->show(false);
                       },
                       [] { return panel && panel->superview() && platform::ui::AnimationLog::pending().empty(); }});
    entries.push_back({"sina-login-alert",
                       [] {
                           // Hides the panel without animation and releases it before the login
                           // alert is shown.
                           if (panel) panel->hide(false);
                           panel.reset();
                           sns::clients::sina::SinaLogInAlertView::create()->show();
                       },
                       [] { return !platform::ui::UIAlertView::visibleAlertViews().empty(); }});
    return entries;
}

}  // namespace tools::gallery
