#pragma once
// The pieces the microblog rows and the status screen build alike: a record's picture (small
// "thumbnail_pic", big "original_pic", http(s) addresses only), a label on no frame yet, the
// forwarded box's colour, and whether a record holds a key (null counts as missing).
#include <memory>

#include "platform/foundation/Value.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UITypes.h"

namespace platform::ui {
class UILabel;
}
namespace common::ext {
class BPhotoScrollView;
}

namespace app::weibo {

std::shared_ptr<common::ext::BPhotoScrollView> weiboPicture(const platform::ui::CGRect& frame,
                                                            const platform::Value& record);
std::shared_ptr<platform::ui::UILabel> weiboLabel(const platform::ui::UIFontRef& font,
                                                  const platform::ui::UIColorRef& color,
                                                  platform::ui::NSTextAlignment alignment, int lines,
                                                  platform::ui::NSLineBreakMode mode);
platform::ui::UIColorRef weiboBoxColor();
bool weiboHas(const platform::Value& record, const char* key);

}  // namespace app::weibo
