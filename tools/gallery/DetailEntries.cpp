// The detail screen base and the comment list: a detail screen with the comment bar open on two
// lines, its share sheet, the mail composer its e-mail row opens (then sent, then cancelled), a
// record's first page of comments with the load-more row, a record without comments, and the
// Sina log-in page its engine opens over it (the fixture provider's consent page). Each shows in
// a navigation controller over a window of its own.
#include <memory>
#include <string>

#include "platform/ui/AnimationLog.h"
#include "platform/ui/Automation.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/MFMailComposeViewController.h"
#include "platform/ui/NSIndexPath.h"
#include "platform/ui/UIActionSheet.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITextView.h"
#include "platform/ui/UIWebView.h"
#include "platform/ui/UIWindow.h"
#include "src/app/media/screens/AddActionViewController.h"
#include "src/app/media/screens/CommentListViewController.h"
#include "src/app/media/views/GrowingTextView.h"
#include "src/common/ext/TableView.h"
#include "src/common/ext/XUINavigationController.h"
#include "src/sns/clients/sina/SinaAuthorize.h"
#include "src/sns/clients/sina/SinaEngine.h"
#include "tools/fixture-backend/FixtureBackend.h"
#include "tools/gallery/GalleryEntry.h"

namespace tools::gallery {

namespace {

using namespace platform::ui;

class GalleryRecord : public app::media::Record {
public:
    explicit GalleryRecord(std::string sid) : sid_(std::move(sid)) {}
    std::optional<std::string> recordSid() const override { return sid_; }

private:
    std::string sid_;
};

// A detail screen as a module would make one: a headline and a text, the share and favourite
// buttons at the top, the "Comment" bar button.
class GalleryDetailScreen : public app::media::AddActionViewController {
public:
    void viewDidLoad() override {
        const CGRect content = view()->bounds();
        view()->setBackgroundColor(UIColor::whiteColor());
        auto headline = UILabel::create(CGRectMake(12, 12, content.size.width - 110, 24));
        headline->setFont(UIFont::boldSystemFontOfSize(17));
        headline->setText("市区新增三条公交线路");
        view()->addSubview(headline);
        auto body = UITextView::create(CGRectMake(6, 44, content.size.width - 12, 220));
        body->setEditable(false);
        body->setFont(UIFont::systemFontOfSize(15));
        body->setText(
            "本台消息: 从下周一起, 市区将新增三条公交线路, 连接火车东站、滨江和西溪湿地。"
            "线路全程空调, 票价两元, 首班六点, 末班二十二点。");
        view()->addSubview(body);
        auto self = selfAs<GalleryDetailScreen>();
        shareButton = UIButton::buttonWithType(UIButtonTypeRoundedRect);
        shareButton->setFrame(CGRectMake(content.size.width - 92, 10, 48, 28));
        shareButton->setTitle(std::string("分享"), UIControlStateNormal);
        shareButton->addTarget(TargetAction(self, &GalleryDetailScreen::share), UIControlEventTouchUpInside);
        view()->addSubview(shareButton);
        favButton = UIButton::buttonWithType(UIButtonTypeCustom);
        favButton->setFrame(CGRectMake(content.size.width - 38, 12, 24, 24));
        view()->addSubview(favButton);
        AddActionViewController::viewDidLoad();
        setTitle("新闻");
        addViewCommentButton();
    }
    bool isFavorite() override { return true; }
    std::optional<std::string> shareContent() override { return "市区新增三条公交线路"; }
    std::optional<std::string> shareEmailTitle() override { return "市区新增三条公交线路"; }
    std::optional<std::string> shareEmailContent() override {
        return "<h3>市区新增三条公交线路</h3><p>本台消息: 从下周一起, 市区将新增三条公交线路, "
               "连接火车东站、滨江和西溪湿地。</p><p><b>票价两元</b>, 首班六点, 末班二十二点。</p>";
    }
};

struct Stage {
    std::shared_ptr<UIViewController> root;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIViewController> screen;
};

Stage& stage() {
    static auto& s = galleryKeep<Stage>();
    return s;
}

// Clears what earlier pictures left up, then shows the screen pushed over a plain one, as the
// lists push their details (so it has its back button).
void show(const std::shared_ptr<UIViewController>& screen) {
    for (const auto& alert : UIAlertView::visibleAlertViews()) alert->dismissWithClickedButtonIndex(0, false);
    for (const auto& sheet : UIActionSheet::visibleActionSheets())
        sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
    Stage& s = stage();
    if (!s.window) {
        s.root = UIViewController::create();
        s.window = Automation::showRootViewController(s.root);
    }
    if (s.root->presentedViewController()) s.root->dismissViewControllerAnimated(false);
    s.screen = screen;
    auto navigation = common::ext::XUINavigationController::create(UIViewController::create());
    s.root->presentViewController(navigation, false);
    navigation->pushViewController(screen, false);
}

std::shared_ptr<GalleryDetailScreen> showDetail() {
    auto screen = UIViewController::make<GalleryDetailScreen>();
    screen->setRecord(std::make_shared<GalleryRecord>("n1"));
    screen->setMod("news");
    show(screen);
    return screen;
}

std::shared_ptr<app::media::CommentListViewController> showComments(const std::string& sid) {
    auto list = app::media::CommentListViewController::create();
    list->setRecord(std::make_shared<GalleryRecord>(sid));
    list->setMod("news");
    show(list);
    return list;
}

// The composer the detail screen presented, once its body page is drawn.
std::shared_ptr<MFMailComposeViewController> shownComposer() {
    auto screen = stage().screen;
    auto composer =
        std::dynamic_pointer_cast<MFMailComposeViewController>(screen ? screen->presentedViewController() : nullptr);
    auto page = composer ? std::dynamic_pointer_cast<UIWebView>(composer->bodyView()) : nullptr;
    return page && !page->isLoading() && AnimationLog::pending().empty() ? composer : nullptr;
}

// A detail screen's share sheet, then its e-mail row.
void openComposer() {
    showDetail()->share(nullptr);
    (void)Automation::tapText(NSLocalizedString("Share via email"));
}

// Opens the composer and taps one of its bar buttons once it shows.
bool composerTapped(bool send, bool& tapped) {
    if (tapped) return true;
    auto composer = shownComposer();
    if (!composer) return false;
    tapped = Automation::tapView((send ? composer->sendButton() : composer->cancelButton())->barView());
    return tapped;
}

// The page request of the list in front has answered.
bool pageArrived() {
    auto list = std::dynamic_pointer_cast<app::media::CommentListViewController>(stage().screen);
    if (!list) return false;
    auto request = list->requestForKey(app::media::kLoadCommentKey);
    return request && request->isFinished();
}

}  // namespace

EntryList detailEntries(tools::fixture::FixtureBackend& backend) {
    EntryList entries;
    entries.push_back({"detail-comment-bar-two-lines",
                       [&backend] {
                           backend.setFault(tools::fixture::Fault::None);
                           auto screen = showDetail();
                           screen->addComment(nullptr);
                           (void)Automation::typeText(screen->textView()->internalTextView(),
                                                      "线路很方便\n希望再加密班次");
                       },
                       [] { return stage().screen && stage().screen->isViewLoaded(); }});
    entries.push_back({"detail-share-sheet",
                       [] {
                           auto screen = showDetail();
                           screen->share(nullptr);
                       },
                       [] { return !UIActionSheet::visibleActionSheets().empty(); }});
    entries.push_back({"mail-composer", openComposer, [] { return shownComposer() != nullptr; }});
    // Sent: the message is saved as a mail file, the alert says where, the screen says it went.
    auto sendTapped = std::make_shared<bool>(false);
    entries.push_back({"mail-composer-sent",
                       [sendTapped] {
                           *sendTapped = false;
                           openComposer();
                       },
                       [sendTapped] {
                           return composerTapped(true, *sendTapped) && !stage().screen->presentedViewController() &&
                                  !UIAlertView::visibleAlertViews().empty() && AnimationLog::pending().empty();
                       }});
    auto cancelTapped = std::make_shared<bool>(false);
    entries.push_back({"mail-composer-cancelled",
                       [cancelTapped] {
                           *cancelTapped = false;
                           openComposer();
                       },
                       [cancelTapped] {
                           return composerTapped(false, *cancelTapped) && !stage().screen->presentedViewController() &&
                                  AnimationLog::pending().empty();
                       }});
    entries.push_back({"comments-load-more", [] { (void)showComments("c1"); },
                       [] {
                           auto list = std::dynamic_pointer_cast<app::media::CommentListViewController>(stage().screen);
                           if (!pageArrived() || !list || !list->tableView()->hasMore()) return false;
                           // The last rows, down to the load-more row.
                           const int last = list->tableView()->numberOfRowsInSection(0) - 1;
                           list->tableView()->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(last, 0),
                                                                     UITableViewScrollPositionBottom, false);
                           return true;
                       }});
    entries.push_back({"comments-empty", [] { (void)showComments("empty"); },
                       [] {
                           // With its message on the screen.
                           auto list = std::dynamic_pointer_cast<app::media::CommentListViewController>(stage().screen);
                           return pageArrived() && list && list->indicatorView();
                       }});
    entries.push_back({"sina-authorize-page", [] { showDetail()->sinaEngine()->logIn(); },
                       [] {
                           auto screen = std::dynamic_pointer_cast<GalleryDetailScreen>(stage().screen);
                           auto authorize = screen ? screen->sinaEngine()->authorize() : nullptr;
                           if (!authorize || !authorize->webView()) return false;
                           auto page = authorize->webView()->webView();
                           return !page->isLoading() && !page->pageURL().empty() && AnimationLog::pending().empty();
                       }});
    return entries;
}

}  // namespace tools::gallery
