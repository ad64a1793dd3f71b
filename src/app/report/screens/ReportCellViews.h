#pragma once
// The views both report rows build alike (the list's ReportRecordCell and My Reports'
// ReportUploadViewCell), so that the two rows keep one look.
#include <memory>

#include "platform/ui/Geometry.h"

namespace platform::ui {
class UIImageView;
class UILabel;
}  // namespace platform::ui

namespace app::report {

// A one-line label on a clear background in the system font of `fontSize`, grey `white`,
// truncated at the tail.
std::shared_ptr<platform::ui::UILabel> reportCellLabel(const platform::ui::CGRect& frame, double fontSize,
                                                       double white);
// The row's picture: filled and clipped, light grey until a picture arrives.
std::shared_ptr<platform::ui::UIImageView> reportCellPicture(const platform::ui::CGRect& frame);
// The play mark ("small_play_btn") over the picture, hidden until the row has a video.
std::shared_ptr<platform::ui::UIImageView> reportCellPlayMark(const platform::ui::CGRect& frame);

}  // namespace app::report
