#pragma once
// The list rows: MediaTableViewCell (title, intro, note) and MediaTableViewCell2, which adds a
// picture at the left. Both come from nibs of their own names (registerNibs), and carry that
// name as their reuse identifier, so tables reuse them.
#include <memory>

#include "platform/ui/UIImage.h"
#include "platform/ui/UITableViewCell.h"
#include "src/app/media/Media.h"
#include "src/common/ext/ThumbnailCache.h"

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
    // Shows the picture when it is at least 5 x 5 points, else "thumbnail.png". A picture file
    // still being decoded for the cell is dropped.
    void setImg(const platform::ui::UIImageRef& image);
    // Shows the picture of the file, decoded and scaled for the picture view off the main thread
    // (common::ext::ThumbnailCache): at once when it is kept, else "thumbnail.png" until it
    // comes. It never comes once the cell shows another picture or is reused.
    void setImgFile(const std::string& path);
    // Whether a picture file is still being decoded for the cell.
    bool isImgFileLoading() const noexcept { return imgFileLoad_ != nullptr; }
    // Where the picture is drawn.
    common::ext::ThumbnailFit imgFit() const;
    const std::shared_ptr<common::ext::XUIImageView>& imgView() const noexcept { return imgView_; }

    void prepareForReuse() override;
    std::string className() const override { return "MediaTableViewCell2"; }

private:
    friend class MediaTableViewCell;
    void showImg(const platform::ui::UIImageRef& image);
    std::shared_ptr<common::ext::XUIImageView> imgView_;
    common::ext::ThumbnailCache::Ticket imgFileLoad_;
};

}  // namespace app::media
