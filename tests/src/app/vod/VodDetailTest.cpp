// The video detail screen on a real store: what it shows (duration text, which picture, the
// description's height), the picture tap that plays, the favourite toggle in "video_favorite",
// and the share texts and e-mail body.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ui/CALayer.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIScrollView.h"
#include "src/app/media/Media.h"
#include "src/app/media/player/VodPlayerController.h"
#include "src/app/vod/VodDetailViewController.h"
#include "src/common/ext/XUIImageView.h"
#include "src/common/ext/XUILabel.h"
#include "tests/src/app/vod/VodFixture.h"

namespace {

using app::media::Media;
using app::media::MediaRef;
using app::vod::VodDetailViewController;
using namespace platform::ui;
using platform::Value;

class VodDetailTest : public app::vod::test::VodFixture {
protected:
    // The item as a list row of the group "g" (fields over the defaults).
    MediaRef listItem(const std::string& fields = "") {
        // The extra fields are spliced in before the closing brace, after the defaults. A duration
        // of 3725 s is 3600 + 120 + 5, that is 1 h 2 min 5 s.
        const std::string item = R"({"sid":"v1","title":"纪录片","pubdate":"2026-12-10","content":"一段介绍。",)"
                                 R"("pic":")" +
                                 backend_.origin() + R"(/pic/v1-small.png","bigpic":")" + backend_.origin() +
                                 R"(/pic/v1.png","mp4":"http://v.invalid/v1.mp4","m3u8":"",)"
                                 R"("metadata":{"duration":3725})" +
                                 fields + "}";
        // addMedias returns how many rows it added, and the new row is the last one in group "g".
        EXPECT_EQ(Media::addMedias(platform::Array::of({json(item)}), "g"), 1);
        return Media::getMediaList("g").back();
    }
    std::shared_ptr<VodDetailViewController> open(const MediaRef& media) {
        auto detail = VodDetailViewController::create();
        detail->setMedia(media);
        return show(detail);
    }
    // Returns an empty string when the picture view holds no request or its request has no URL.
    std::string pictureAddress(const std::shared_ptr<VodDetailViewController>& detail) {
        const auto request = detail->imgView->request();
        return request && request->url() ? request->url()->absoluteString() : std::string();
    }
};

TEST_F(VodDetailTest, ShowsTheVideoAndPlaysItOnAPictureTap) {
    auto detail = open(listItem());
    EXPECT_EQ(detail->mod(), "video");
    EXPECT_EQ(detail->title(), "Video detail");
    // record() returns the same media object that setMedia received.
    EXPECT_EQ(detail->record(), detail->media());
    EXPECT_TRUE(detail->navigationItem()->rightBarButtonItem());  // "Comment"
    EXPECT_EQ(detail->titleLabel->text(), "纪录片");
    EXPECT_EQ(detail->durLabel->text(), "1时2分5秒");
    EXPECT_EQ(detail->dateLabel->text(), "2026-12-10");
    EXPECT_EQ(detail->contentLabel->text(), "一段介绍。");
    // Because "bigpic" is a web address, it wins over the small "pic".
    EXPECT_EQ(pictureAddress(detail), backend_.origin() + "/pic/v1.png");
    const CALayer& shadow = *detail->imgContainerView->layer();
    EXPECT_EQ(shadow.shadowOpacity(), 1);
    EXPECT_EQ(shadow.shadowRadius(), 2);
    EXPECT_EQ(shadow.shadowOffset().height, 0);
    // A short description: the scroll view is as tall as the content frame.
    EXPECT_EQ(detail->scrollView->contentSize().height, detail->frame().size.height);

    ASSERT_TRUE(Automation::tapView(detail->imgView));
    // Lets the presentation finish before the player is looked up on the navigation controller.
    tvapp::test::pumpPending();
    auto player = std::dynamic_pointer_cast<app::media::VodPlayerController>(
        detail->navigationController()->presentedViewController());
    ASSERT_TRUE(player);
    EXPECT_EQ(player->media(), detail->media());
}

TEST_F(VodDetailTest, BigPictureOnlyWhenItIsAWebAddressAndALongTextGrowsTheScrollView) {
    std::string longText;
    for (int i = 0; i < 80; ++i) longText += "很长的介绍文字。";
    // "bigpic" is overridden with a local path, so the small picture must be used. The 80 repeated
    // sentences make the description tall enough to push the scroll content to the label's bottom
    // edge.
    auto detail = open(listItem(R"(,"bigpic":"/local/v1.png","content":")" + longText + R"(")"));
    EXPECT_EQ(pictureAddress(detail), backend_.origin() + "/pic/v1-small.png");
    const CGRect label = detail->contentLabel->frame();
    EXPECT_GT(label.size.height, 100);
    EXPECT_EQ(detail->scrollView->contentSize().height, label.origin.y + label.size.height);
}

TEST_F(VodDetailTest, TheFavouriteToggleAlternatesAndReallyAddsAfterARemoval) {
    auto detail = open(listItem());
    EXPECT_FALSE(detail->isFavorite());
    EXPECT_FALSE(detail->favButton->isHidden());
    // Reads the button image afresh on every call, so each check sees the current toggle state.
    const auto favImage = [&] { return detail->favButton->imageForState(UIControlStateNormal); };
    EXPECT_EQ(favImage(), UIImage::imageNamed("fav_0"));
    detail->addFav(nullptr);
    EXPECT_TRUE(detail->isFavorite());
    EXPECT_EQ(favImage(), UIImage::imageNamed("fav"));
    EXPECT_NE(textsIn(detail->indicatorView()).find("Added to favorite!"), std::string::npos);
    detail->addFav(nullptr);
    EXPECT_FALSE(detail->isFavorite());
    EXPECT_EQ(favImage(), UIImage::imageNamed("fav_0"));
    EXPECT_NE(textsIn(detail->indicatorView()).find("Removed from favorite!"), std::string::npos);
    // Toggling the favourite never changes the row count of group "g".
    EXPECT_EQ(Media::getMediaCount("g"), 1);

    // Opened from the favourites list: removing deletes the very row shown, adding brings it back.
    detail->addFav(nullptr);
    auto fromFavorites = open(Media::getMediaAtIndex(0, app::media::kVideoFavoriteGroup));
    fromFavorites->addFav(nullptr);
    EXPECT_FALSE(fromFavorites->isFavorite());
    fromFavorites->addFav(nullptr);
    EXPECT_TRUE(fromFavorites->isFavorite());
    EXPECT_NE(textsIn(fromFavorites->indicatorView()).find("Added to favorite!"), std::string::npos);
    // The row re-added after the removal still carries the video's title.
    EXPECT_EQ(Media::getMediaAtIndex(0, app::media::kVideoFavoriteGroup)->title(), "纪录片");

    // Without a sid there is nothing to keep.
    auto anonymous = open(listItem(R"(,"sid":null)"));
    EXPECT_TRUE(anonymous->favButton->isHidden());
    anonymous->addFav(nullptr);
    // The hidden button's action adds nothing, so the favourites group keeps only the one earlier
    // entry.
    EXPECT_EQ(Media::getMediaCount(app::media::kVideoFavoriteGroup), 1);
}

TEST_F(VodDetailTest, ShareTextsAndTheEscapedEmailBody) {
    auto detail = open(listItem());
    EXPECT_EQ(detail->shareContent(), "//I am reading news [纪录片]  [via VardaForiPhone]");
    EXPECT_EQ(detail->shareEmailTitle(), "Share via Bromwell - 纪录片");
    const std::string pic = backend_.origin() + "/pic/v1-small.png";
    // An empty m3u8 shares the mp4.
    EXPECT_EQ(detail->shareEmailContent(),
              "<a href='https://www.example.com/'><small>Share via VardaForiPhone:</small></a><p><b>纪录片</b></p>"
              "<p><img width='240px' src='" +
                  pic +
                  "'/></p><p><video width='240px' src='http://v.invalid/v1.mp4'>"
                  "</video></p><p>一段介绍。</p>");

    // Quotes, angle brackets and ampersands in the title, picture and video addresses come out as
    // &#39;, &lt;/&gt; and &amp;. The non-empty m3u8 is shared instead of the mp4, and the empty
    // description leaves no closing paragraph.
    auto hostile = open(listItem(R"(,"title":"<b>A&B</b>","content":"","m3u8":"http://v.invalid/x.m3u8?a=1&b='2'")"
                                 R"(,"pic":"http://p.invalid/'><script>x</script>")"));
    EXPECT_EQ(hostile->shareEmailContent(),
              "<a href='https://www.example.com/'><small>Share via VardaForiPhone:</small></a>"
              "<p><b>&lt;b&gt;A&amp;B&lt;/b&gt;</b></p><p><img width='240px' "
              "src='http://p.invalid/&#39;&gt;&lt;script&gt;x&lt;/script&gt;'/></p><p><video width='240px' "
              "src='http://v.invalid/x.m3u8?a=1&amp;b=&#39;2&#39;'></video></p>");
}

}  // namespace
