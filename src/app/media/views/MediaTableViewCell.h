#pragma once
// The list rows: MediaTableViewCell (title, intro, note) and MediaTableViewCell2, which adds a
// picture at the left. Both come from nibs of their own names (registerNibs), and carry that
// name as their reuse identifier, so tables reuse them.
#include <memory>

#include "platform/ui/UIImage.h"
#include "platform/ui/UITableViewCell.h"
#include "src/app/media/Media.h"

namespace platform::ui {
class UILabel;
}
namespace common::ext {
class XUIImageView;
class XUILabel;
}  // namespace common::ext

namespace app::media {

inline constexpr const char* kMediaCellNib = "MediaTableViewCell";
inline constexpr const char* kMediaCellNib2 = "MediaTableViewCell2";
// The picture shown while a row has none (or one smaller than 5 x 5 points).
inline constexpr const char* kThumbnailImage = "thumbnail.png";

class MediaTableViewCell : public platform::ui::UITableViewCell {
public:
    // Registers both nibs (again: replaces them).
    static void registerNibs();
    // The cell of the nib (both nibs registered first where missing); null when it builds none.
    static std::shared_ptr<MediaTableViewCell> loadFromNib(const char* nibName);

    // Keeps the item and shows its title, intro and note.
    void setMedia(const MediaRef& media);
    const MediaRef& media() const noexcept { return media_; }

    const std::shared_ptr<platform::ui::UILabel>& titleLabel() const noexcept { return titleLabel_; }
    const std::shared_ptr<common::ext::XUILabel>& introLabel() const noexcept { return introLabel_; }
    const std::shared_ptr<platform::ui::UILabel>& noteLabel() const noexcept { return noteLabel_; }

    std::string className() const override { return "MediaTableViewCell"; }

protected:
    // The nib's layout; `textLeft` is where the labels start.
    void buildLayout(const char* reuseIdentifier, platform::ui::CGFloat textLeft);

private:
    std::shared_ptr<platform::ui::UILabel> titleLabel_;
    std::shared_ptr<common::ext::XUILabel> introLabel_;
    std::shared_ptr<platform::ui::UILabel> noteLabel_;
    MediaRef media_;
};

class MediaTableViewCell2 : public MediaTableViewCell {
public:
    // Shows the picture when it is at least 5 x 5 points, else "thumbnail.png".
    void setImg(const platform::ui::UIImageRef& image);
    const std::shared_ptr<common::ext::XUIImageView>& imgView() const noexcept { return imgView_; }

    std::string className() const override { return "MediaTableViewCell2"; }

private:
    friend class MediaTableViewCell;
    std::shared_ptr<common::ext::XUIImageView> imgView_;
};

}  // namespace app::media
