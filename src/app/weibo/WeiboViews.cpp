/*
 * Small builders the microblog screens share: a picture view fed from a record's two picture keys,
 * a label built on a zero frame for the caller to place, a fixed pale colour for the forwarded
 * box, and a key test that treats null as missing.
 */
#include "src/app/weibo/WeiboViews.h"

#include "platform/ui/UILabel.h"
#include "src/app/weibo/WeiboText.h"
#include "src/common/ext/BPhotoScrollView.h"
#include "src/common/ext/UIFunctions.h"

namespace app::weibo {

using namespace platform::ui;

std::shared_ptr<common::ext::BPhotoScrollView> weiboPicture(const CGRect& frame, const platform::Value& record) {
    auto picture = common::ext::BPhotoScrollView::create(frame);
    // Both addresses pass through weiboPictureAddress, so only http(s) ones reach the view.
    picture->setBigPic(weiboPictureAddress(record["original_pic"]));
    picture->setSmallPic(weiboPictureAddress(record["thumbnail_pic"]));
    return picture;
}

std::shared_ptr<UILabel> weiboLabel(const UIFontRef& font, const UIColorRef& color, NSTextAlignment alignment,
                                    int lines, NSLineBreakMode mode) {
    // Built on CGRectZero; the caller sets the frame once the text is measured.
    return common::ext::createLabel(CGRectZero, font, nullptr, color, nullptr, CGSizeMake(0, 0), alignment, lines,
                                    mode);
}

UIColorRef weiboBoxColor() { return UIColor::colorWithRed(0.91, 0.93, 0.91, 1); }

bool weiboHas(const platform::Value& record, const char* key) {
    // A record that is not a dictionary lacks every key.
    const platform::Value v = record.isDictionary() ? record[key] : platform::Value();
    return !v.isNil() && !v.isNull();
}

}  // namespace app::weibo
