#pragma once
// VodTableViewCell: a video row from the layout "VodTableViewCell": a picture button (the
// placeholder "thumbnail" until the row's picture file arrives, either drawn to fill the
// button), title, intro and note. The
// layout connects the button to its owner's `play`; the list tags it with the row.
#include <memory>
#include <optional>
#include <string>

#include "src/app/media/Media.h"
#include "src/common/ext/TableViewCell.h"

namespace platform::ui {
class UIButton;
class UILabel;
}  // namespace platform::ui
namespace common::ext {
class XUILabel;
}

namespace app::vod {

inline constexpr const char* kVodTableViewCellNib = "VodTableViewCell";
inline constexpr const char* kVodThumbnailImage = "thumbnail";

class VodTableViewCell : public common::ext::TableViewCell {
public:
    // Keeps the item, shows the placeholder picture and the item's title, intro and note.
    void setMedia(const media::MediaRef& media);
    const media::MediaRef& media() const noexcept { return media_; }
    // Keeps the path and shows the picture read from that file on the button.
    void setImgLocalPath(const std::optional<std::string>& path) override;

    std::shared_ptr<common::ext::XUILabel> titleLabel;
    std::shared_ptr<common::ext::XUILabel> introLabel;
    std::shared_ptr<platform::ui::UILabel> noteLabel;
    std::shared_ptr<platform::ui::UIButton> imgButton;

    std::string className() const override { return "VodTableViewCell"; }

private:
    media::MediaRef media_;
};

}  // namespace app::vod
