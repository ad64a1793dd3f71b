#pragma once
// WeiboCommentListCell: one comment: avatar (http(s) addresses only), name, time, the text
// (trimmed, any number of lines) and the source line under it. Main thread only.
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/UITableViewCell.h"

namespace platform::ui {
class UILabel;
}
namespace common::ext {
class BImageView;
}

namespace app::weibo {

inline constexpr const char* kWeiboCommentCellIdentifier = "WeiboCommentListCell";

class WeiboCommentListCell : public platform::ui::UITableViewCell {
public:
    // initWithStyle:reuseIdentifier:
    static std::shared_ptr<WeiboCommentListCell> create();
    void initWithFrame(const platform::ui::CGRect& frame) override;

    void setComment(const platform::Value& comment);
    const platform::Value& comment() const noexcept { return comment_; }
    // The row height for a comment: its text as received at width 237, + 60.
    static double heightForComment(const platform::Value& comment);

    std::shared_ptr<common::ext::BImageView> avatarView;
    std::shared_ptr<platform::ui::UILabel> screen_name, created_at, text, sourcelable;

    std::string className() const override { return "WeiboCommentListCell"; }

private:
    platform::Value comment_;
};

}  // namespace app::weibo
