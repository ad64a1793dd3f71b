// The report detail: the view counter only for reports the backend knows, the texts and their
// layout, favourites in the queue table, what the video tap plays (and what it refuses), and the
// share texts.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/network/Url.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIScrollView.h"
#include "src/app/core/BQueue.h"
#include "src/app/media/ShareEmailFrame.h"
#include "src/app/media/player/VideoPlayerController.h"
#include "src/app/report/screens/ReportDetailViewController.h"
#include "src/common/ext/BPhotoScrollView.h"
#include "src/common/ext/BToolBar.h"
#include "src/common/ext/XUILabel.h"
#include "src/common/json/JSONSerializing.h"
#include "tests/src/app/report/screens/ReportScreenFixture.h"

namespace app::report::test {
namespace {

using namespace platform::ui;

// A record shaped as the backend sends it: a sid, a content text, a user name, 6 views, a publish
// time and one picture used as both picture and thumbnail. TextsAreLaidOutBelowTheAddress formats
// the same publish time.
ReportRecordRef backendRecord(const std::string& sid) {
    auto record = ReportRecord::create();
    record->sid = sid;
    record->content = "路灯不亮，晚上很黑";
    record->username = "网友5";
    record->views = 6;
    record->pubdate = 1767323045.0;
    record->setPic("http://127.0.0.1/img/5.jpg");
    record->setThumbnail("http://127.0.0.1/img/5.jpg");
    return record;
}

class ReportDetailTest : public ReportScreenFixture {
protected:
    void TearDown() override {
        // The screen is released before the fixture tears down its navigation and backend.
        screen_.reset();
        ReportScreenFixture::TearDown();
    }
    void open(const ReportRecordRef& record) {
        screen_ = ReportDetailViewController::create();
        screen_->setRecord(record);
        present(screen_);
        // An ASSERT inside a void helper only returns from the helper. The calling test carries on
        // even when the view did not load.
        ASSERT_TRUE(screen_->isViewLoaded());
    }
    std::vector<platform::Value> statisRequests() { return requestsTo("/mod/ugc/statis.php"); }
    std::shared_ptr<media::VideoPlayerController> player() {
        // This is null when nothing is presented or when the presented controller is not a video
        // player. Refused cases in the video test rely on that.
        return std::dynamic_pointer_cast<media::VideoPlayerController>(navigation_->presentedViewController());
    }

    std::shared_ptr<ReportDetailViewController> screen_;
};

TEST_F(ReportDetailTest, AReportTheBackendKnowsIsCountedOnce) {
    auto record = backendRecord("501");
    open(record);
    // The label shows the count as received, 6, while the record itself is raised to 7. Opening
    // the screen counts the view once, locally.
    EXPECT_EQ(screen_->viewLabel->text(), "已观看: 6") << "the count as received";
    EXPECT_EQ(record->views, 7);
    EXPECT_EQ(screen_->userLabel->text(), "上传者: 网友5");
    EXPECT_EQ(screen_->mod(), "report");
    EXPECT_FALSE(screen_->toolbar->isHidden());
    // The test waits for the first view-counter request, then runs what is still pending. Only
    // then does it require exactly one request, so a second send would fail the test.
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !statisRequests().empty(); })) << "the view counter";
    tvapp::test::pumpPending();
    ASSERT_EQ(statisRequests().size(), 1u);
    const std::string query = statisRequests().front()["query"].str();
    EXPECT_NE(query.find("id=501"), std::string::npos) << query;
    EXPECT_NE(query.find("action=view"), std::string::npos) << query;
}

TEST_F(ReportDetailTest, AReportNotUploadedHasNoBarAndSendsNothing) {
    auto record = backendRecord("");
    // With no sid, the screen treats the report as not yet uploaded. The toolbar is hidden, so the
    // scroll view takes the view's full height, no view-counter request is made and the count
    // stays at 6.
    record->sid.reset();
    record->username.reset();
    record->userid.reset();
    open(record);
    EXPECT_TRUE(screen_->toolbar->isHidden());
    EXPECT_EQ(screen_->scrollView->frame().size.height, screen_->view()->bounds().size.height);
    EXPECT_FALSE(screen_->requestForKey("statis"));
    EXPECT_FALSE(screen_->navigationItem()->rightBarButtonItem()) << "no comments";
    EXPECT_EQ(record->views, 6);
    // With no user name, the uploader label falls back to the unknown-user text.
    EXPECT_EQ(screen_->userLabel->text(), "上传者: 未知用户");
}

TEST_F(ReportDetailTest, TextsAreLaidOutBelowTheAddress) {
    auto record = backendRecord("502");
    record->addr.reset();
    open(record);
    // A missing address is shown as "--".
    EXPECT_EQ(screen_->addrLabel->text(), "--");
    EXPECT_EQ(screen_->dateLabel->text(), core::Utils::format("yyyy-MM-dd HH:mm", 1767323045));
    const CGRect addr = screen_->addrLabel->frame();
    const CGRect content = screen_->contentLabel->frame();
    // The content starts 10 points below the address. The scroll view's content height ends
    // exactly at the content's bottom, with no extra space under it.
    EXPECT_EQ(content.origin.y, addr.origin.y + addr.size.height + 10);
    EXPECT_GT(content.size.height, 0);
    EXPECT_EQ(screen_->scrollView->contentSize().height, content.origin.y + content.size.height);
    EXPECT_EQ(screen_->contentLabel->text(), "路灯不亮，晚上很黑");
    EXPECT_TRUE(screen_->playBtn->isHidden()) << "a photo report";
    EXPECT_TRUE(screen_->photoView->canShowFullScreen());
    EXPECT_EQ(screen_->photoView->smallPic(), "http://127.0.0.1/img/5.jpg");
}

TEST_F(ReportDetailTest, FavoritesAreQueueRowsOfTheSid) {
    auto record = backendRecord("503");
    open(record);
    EXPECT_FALSE(screen_->isFavorite());
    // The first addFav adds the report to the favourites and tells the user so.
    screen_->addFav(nullptr);
    EXPECT_TRUE(screen_->isFavorite());
    EXPECT_TRUE(shows("Added to favorite!"));
    // A second row for the same sid is added straight to the queue. The test then checks that
    // removal deletes every row of the sid, not just one.
    ASSERT_TRUE(ReportQueue::addFavoriteRecord(*record));  // stored twice, as an older build could
    ASSERT_EQ(ReportQueue::getReportFavorites().size(), 2u);
    screen_->addFav(nullptr);
    EXPECT_FALSE(screen_->isFavorite());
    EXPECT_TRUE(ReportQueue::getReportFavorites().empty()) << "every row of the sid";
    EXPECT_TRUE(shows("Removed from favorite!"));
}

TEST_F(ReportDetailTest, TheVideoTapPlaysOnlyWebAddressesAndMediaFiles) {
    const std::string media = makeFile("clip.mov", 64);
    const std::string outside = tvapp::test::makeTempDir("report-outside") + "/clip.mov";
    struct Case {
        std::string video;
        bool plays;
        bool file;
    };
    // Web addresses play with the scheme in any case. The media file made by the fixture plays as
    // a file URL of that same path. A system file, a file in a folder outside, a relative path and
    // a path that leaves the media folder are all refused.
    const Case cases[] = {
        {"HTTP://x/y.mp4", true, false},
        {"https://x/y.mp4", true, false},
        {media, true, true},
        {"/etc/passwd", false, false},
        {outside, false, false},
        {media.substr(0, media.rfind('/')) + "/../cache_image/../db.sqlite", false, false},
        {"cache_image/clip.mov", false, false},
    };
    for (const Case& c : cases) {
        auto record = backendRecord("504");
        record->setVideo(c.video);
        record->setDuration(75);
        open(record);
        // The play button shows and full-screen photo viewing is off for every video value,
        // including the refused ones. The refusal only happens at the tap.
        EXPECT_FALSE(screen_->playBtn->isHidden());
        EXPECT_FALSE(screen_->photoView->canShowFullScreen());
        EXPECT_EQ(screen_->durLabel->text(), "Duration: " + core::Utils::formatToTime(75));
        screen_->preView(nullptr);
        auto shown = player();
        EXPECT_EQ(shown != nullptr, c.plays) << c.video;
        // A player can be shown without a video URL. The URL is only checked when one is set.
        if (shown && shown->videoURL()) {
            EXPECT_EQ(shown->videoURL()->isFileUrl(), c.file) << c.video;
            if (c.file) {
                EXPECT_EQ(shown->videoURL()->path(), media);
            }
        }
        // Both presenters are dismissed and pending work is run, so the next case opens its screen
        // with nothing left on top.
        navigation_->dismissViewControllerAnimated(false);
        root_->dismissViewControllerAnimated(false);
        tvapp::test::pumpPending();
    }
}

TEST_F(ReportDetailTest, OnlyWebAndMediaPicturesAreShown) {
    const std::string media = makeFile("thumb.jpg", 64);
    // A media-folder file and a web address come back unchanged. A system file and an absent value
    // give nothing.
    EXPECT_EQ(ReportDetailViewController::showablePicture(media), media);
    EXPECT_EQ(ReportDetailViewController::showablePicture("https://x/p.jpg"), "https://x/p.jpg");
    EXPECT_FALSE(ReportDetailViewController::showablePicture("/etc/hosts"));
    // A link inside the folder that leads out of it is no media file.
    const std::string link = media.substr(0, media.rfind('/')) + "/escape.jpg";
    std::error_code ec;
    // The error comes back in ec rather than as an exception, and the assertion prints its
    // message.
    std::filesystem::create_symlink("/etc/hosts", link, ec);
    ASSERT_FALSE(ec) << ec.message();
    // The link's name lies inside the media folder, but it points out of it, so it is refused.
    EXPECT_FALSE(ReportDetailViewController::showablePicture(link));
    EXPECT_FALSE(ReportDetailViewController::showablePicture(std::nullopt));
}

TEST(ReportShareTexts, TheTitleCutsAfterTenUnitsNeverInsideAPair) {
    struct Case {
        std::string content, title;
    };
    const Case cases[] = {
        {"0123456789", "Share via Bromwell - 0123456789"},
        {"0123456789A", "Share via Bromwell - 0123456789..."},
        {"一二三四五六七八九十百", "Share via Bromwell - 一二三四五六七八九十..."},
        {"012345678\xF0\x9F\x98\x80xyz", "Share via Bromwell - 012345678..."},  // U+1F600 at units 9-10
        {"", "Share via Bromwell - "},
    };
    for (const Case& c : cases) {
        auto screen = ReportDetailViewController::create();
        auto record = ReportRecord::create();
        record->content = c.content;
        screen->setRecord(record);
        EXPECT_EQ(screen->shareEmailTitle(), c.title) << c.content;
    }
}

TEST(ReportShareTexts, TheEmailBodyEscapesWhatItInserts) {
    auto screen = ReportDetailViewController::create();
    auto record = ReportRecord::create();
    record->content = "<b>积水</b> & 'x'";
    record->setPic("http://x/p.jpg?a=1&b=\"2\"");
    record->setVideo("https://x/v.mp4");
    screen->setRecord(record);
    // The picture address and the content are HTML-escaped where they are inserted. So & becomes
    // &amp;, the double quote becomes &quot;, the single quote becomes &#39; and angle brackets
    // become &lt; and &gt;. A web video is included as a video element.
    EXPECT_EQ(screen->shareEmailContent(),
              std::string("<a href='") + app::media::kMakerWebAddress +
                  "'><small>Share via VardaForiPhone:</small></a><p><b>Report</b></p>"
                  "<p><img width='240px' src='http://x/p.jpg?a=1&amp;b=&quot;2&quot;'/></p>"
                  "<p><video width='240px' src='https://x/v.mp4'></video></p>"
                  "<p>&lt;b&gt;积水&lt;/b&gt; &amp; &#39;x&#39;</p>");
    record->setVideo("/var/cache_image/v.mov");
    // With a local video path, the video element is left out of the email.
    EXPECT_EQ(screen->shareEmailContent()->find("<video"), std::string::npos) << "a local video is not shared";
    // The plain share text inserts the content without escaping.
    EXPECT_EQ(screen->shareContent(), "//I am watching report [<b>积水</b> & 'x']  [via VardaForiPhone]");
}

}  // namespace
}  // namespace app::report::test
