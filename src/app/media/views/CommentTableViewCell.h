#pragma once
// CommentTableViewCell: one comment: the poster's name and the date on top, the text below,
// top-aligned, in the one content font the list measures its rows with. Built by the layout
// "CommentTableViewCell" (registerNib). Main thread only.
#include <memory>
#include <string>

#include "platform/ui/UIFont.h"
#include "platform/ui/UITableViewCell.h"
#include "src/app/media/Comment.h"

namespace platform::ui {
class UILabel;
}
namespace common::ext {
class XUILabel;
}

namespace app::media {

inline constexpr const char* kCommentCellNib = "CommentTableViewCell";
inline constexpr const char* kCommentCellIdentifier = "CommentTableViewCell";
// The date as the cell shows it, in the device's locale and zone.
inline constexpr const char* kCommentCellDateFormat = "yyyy-MM-dd HH:mm";

class CommentTableViewCell : public platform::ui::UITableViewCell {
public:
    // Fixed room around the text: the name row above it, a margin below.
    static constexpr platform::ui::CGFloat kFixedHeight = 42;
    // The text's horizontal margins together.
    static constexpr platform::ui::CGFloat kHorizontalMargins = 30;
    // The font of the text, which the row height is measured with.
    static platform::ui::UIFontRef contentFont();

    // Registers the layout "CommentTableViewCell".
    static void registerNib();

    void awakeFromNib() override;
    const CommentRef& comment() const noexcept { return comment_; }
    void setComment(CommentRef comment);

    const std::shared_ptr<platform::ui::UILabel>& nameLabel() const noexcept { return nameLabel_; }
    const std::shared_ptr<platform::ui::UILabel>& dateLabel() const noexcept { return dateLabel_; }
    const std::shared_ptr<common::ext::XUILabel>& contentLabel() const noexcept { return contentLabel_; }

    std::string className() const override { return "CommentTableViewCell"; }

private:
    void buildLayout();

    CommentRef comment_;
    std::shared_ptr<platform::ui::UILabel> nameLabel_;
    std::shared_ptr<platform::ui::UILabel> dateLabel_;
    std::shared_ptr<common::ext::XUILabel> contentLabel_;
};

}  // namespace app::media
