#pragma once
// VodHistoryTableCell: a row of the viewing history from the layout "VodHistoryTableCell":
// picture, title, the "watched" line as its intro, and a play button as its accessory (the
// screen connects it and tags it with the row).
#include <memory>
#include <string>

#include "src/app/media/Media.h"
#include "src/common/ext/TableCell.h"

namespace app::vod {

inline constexpr const char* kVodHistoryTableCellNib = "VodHistoryTableCell";

class VodHistoryTableCell : public common::ext::TableCell {
public:
    // Keeps the item and shows its title.
    void setMedia(const media::MediaRef& media);
    const media::MediaRef& media() const noexcept { return media_; }

    std::string className() const override { return "VodHistoryTableCell"; }

private:
    media::MediaRef media_;
};

}  // namespace app::vod
