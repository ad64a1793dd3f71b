#pragma once
// VodDetailViewController: the detail screen of one video (layout "VodDetailViewController"):
// picture, title, duration, date and description in a scroll view, with the comment bar, the
// "Comment" bar button, favourites and sharing of a detail screen under the module word
// "video". A tap on the picture plays the video (VodPlayerController, which keeps the viewing
// history).
//
// Favourites live in the group "video_favorite". The toggle reports only what the store did;
// when the item's own row is gone (it was the favourite row itself), the favourite is written
// from the item's fields. An item without a sid cannot be a favourite: no favourite button.
//
// The e-mail body is HTML in which every backend text and address is escaped. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "src/app/media/Media.h"
#include "src/app/media/screens/AddActionViewController.h"

namespace platform::ui {
class UILabel;
class UIScrollView;
class UIView;
}  // namespace platform::ui
namespace common::ext {
class XUIImageView;
class XUILabel;
}  // namespace common::ext

namespace app::vod {

inline constexpr const char* kVodDetailNib = "VodDetailViewController";
// The module word of comments on videos.
inline constexpr const char* kVodMod = "video";

class VodDetailViewController : public media::AddActionViewController {
public:
    // With the layout "VodDetailViewController".
    static std::shared_ptr<VodDetailViewController> create();

    // Keeps the item and makes it the screen's record.
    void setMedia(media::MediaRef media);
    const media::MediaRef& media() const noexcept { return media_; }

    void viewDidLoad() override;
    // Presents the player of the item.
    void play(platform::Object* sender);

    bool isFavorite() override;
    void addFav(platform::Object* sender) override;
    std::optional<std::string> shareEmailTitle() override;
    std::optional<std::string> shareContent() override;
    std::optional<std::string> shareEmailContent() override;

    // ---- from the layout ----
    std::shared_ptr<common::ext::XUIImageView> imgView;
    std::shared_ptr<common::ext::XUILabel> titleLabel;
    std::shared_ptr<platform::ui::UILabel> durLabel;
    std::shared_ptr<platform::ui::UILabel> dateLabel;
    std::shared_ptr<common::ext::XUILabel> contentLabel;
    std::shared_ptr<platform::ui::UIView> imgContainerView;
    std::shared_ptr<platform::ui::UIScrollView> scrollView;

    std::string className() const override { return "VodDetailViewController"; }

private:
    void showPicture();
    void showTexts();
    void layoutContent();
    // Copies the item into the favourites; false when nothing was stored.
    bool storeFavorite();

    media::MediaRef media_;
};

}  // namespace app::vod
