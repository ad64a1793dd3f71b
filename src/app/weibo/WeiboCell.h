#pragma once
// WeiboCell: one status of the stream: avatar, name, time, the text (trimmed), a picture or the
// forwarded status in a box ("name: text" and its picture), and the source line. Built for
// one status and showing only that one: its pictures, its box and both taps (the avatar, and
// the rest of the row, which tells the delegate) belong to it. Pictures come only from http(s)
// addresses. `heightForStatus` gives the row height that matches this layout at width 320.
// The delegate is held weakly. Main thread only.
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/UITableViewCell.h"

namespace platform::ui {
class UILabel;
class UIImageView;
}  // namespace platform::ui
namespace common::ext {
class BPhotoScrollView;
}

namespace app::weibo {

class AvatarView;

class WeiboCellDelegate {
public:
    virtual ~WeiboCellDelegate() = default;
    virtual void BigViewSelected(const platform::Value& status) = 0;
};

class WeiboCell : public platform::ui::UITableViewCell {
public:
    // initWithStyle:reuseIdentifier:Dictionary:
    static std::shared_ptr<WeiboCell> create(platform::ui::UITableViewCellStyle style, std::string reuseIdentifier,
                                             platform::Value status);
    void initWithFrame(const platform::ui::CGRect& frame) override;

    // Fills and lays out the row for the status.
    void showcelldetailWithDictionary(const platform::Value& status);
    // A provider date as "yyyy-MM-dd HH:mm", "" when unreadable.
    static std::string settime(const platform::Value& createdAt);
    static double heightForStatus(const platform::Value& status);
    void toucheinit();

    void setWeiboDelegate(const std::shared_ptr<WeiboCellDelegate>& delegate) { weiboDelegate_ = delegate; }
    const platform::Value& dictionary() const noexcept { return dictionary_; }

    std::shared_ptr<AvatarView> avatarView;
    std::shared_ptr<platform::ui::UIView> bigView;
    std::shared_ptr<platform::ui::UILabel> screen_name, created_at, text;
    std::shared_ptr<common::ext::BPhotoScrollView> thumbnail_pic;
    std::shared_ptr<platform::ui::UIImageView> retweetedBigImage;
    std::shared_ptr<platform::ui::UILabel> retweetedText;
    std::shared_ptr<platform::ui::UIView> retweetedView;
    std::shared_ptr<common::ext::BPhotoScrollView> retweetedImageView;
    std::shared_ptr<platform::ui::UILabel> reposts_countlable, comments_countlable, sourcelable;

    std::string className() const override { return "WeiboCell"; }

private:
    void buildFixedParts();
    // Each places its part below `top` and answers the source line's y.
    double placePicture(const platform::Value& status, double top);
    double placeForwarded(const platform::Value& forwarded, double top);

    std::weak_ptr<WeiboCellDelegate> weiboDelegate_;
    platform::Value dictionary_;
};

}  // namespace app::weibo
