#pragma once
// TableCellContentView: a clear, flexibly sized view that draws a row by hand. With style 1 the
// owning cell's picture (white while it has none) sits at the left, cropped to `aspectRatio`,
// with a soft shadow and an optional caption band at its foot; then each of `numOfLines` lines
// beside it is handed to drawLine, which subclasses fill in.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/UIImage.h"
#include "platform/ui/UIView.h"

namespace platform::ui {
class CGContext;
class CGPath;
}  // namespace platform::ui

namespace common::ext {

class TableViewCell;

enum TableCellContentStyle : int {
    TableCellContentStylePlain = 0,
    TableCellContentStyleImageLeft = 1,
};

class TableCellContentView : public platform::ui::UIView {
public:
    // initWithFrame: (aspect ratio 1.0).
    static std::shared_ptr<TableCellContentView> create(const platform::ui::CGRect& frame) {
        return make<TableCellContentView>(frame, 1.0f);
    }
    // initWithFrame:cell: (aspect ratio 1.1).
    static std::shared_ptr<TableCellContentView> create(const platform::ui::CGRect& frame,
                                                        const std::shared_ptr<TableViewCell>& cell);
    explicit TableCellContentView(float aspectRatio = 1.0f) : aspectRatio_(aspectRatio) {}
    void initWithFrame(const platform::ui::CGRect& frame) override;

    int style() const noexcept { return style_; }
    void setStyle(int style);
    int numOfLines() const noexcept { return numOfLines_; }
    void setNumOfLines(int lines) { numOfLines_ = lines; }
    float aspectRatio() const noexcept { return aspectRatio_; }
    void setAspectRatio(float ratio) { aspectRatio_ = ratio; }
    const platform::ui::CGRect& imgRect() const noexcept { return imgRect_; }
    std::shared_ptr<TableViewCell> cell() const { return cell_.lock(); }
    void setCell(const std::shared_ptr<TableViewCell>& cell) { cell_ = cell; }

    // Redraws only the picture's rectangle.
    void drawImage();
    void drawRect(const platform::ui::CGRect& rect) override;
    // (5, 5, (height - 10) x aspectRatio, height - 10) of the content rectangle.
    platform::ui::CGRect rectForImageInContent(const platform::ui::CGRect& content) const;
    // The rectangle of a text line beside the picture, starting at offsetY.
    virtual platform::ui::CGRect rectForLine(int line, double offsetY, platform::ui::CGContext& context);
    void drawImageInRect(const platform::ui::CGRect& rect, platform::ui::CGContext& context,
                         const std::optional<std::string>& title);
    // The caption band's outline: the rectangle with its lower right corner rounded (radius 5).
    static platform::ui::CGPath createTitleBgPath(const platform::ui::CGRect& band);
    // Draws one line; nothing here.
    virtual void drawLine(int line, const platform::ui::CGRect& rect, platform::ui::CGContext& context);

    std::string className() const override { return "TableCellContentView"; }

private:
    platform::ui::UIImageRef pictureToDraw() const;
    void drawTitleBand(const platform::ui::CGRect& picture, platform::ui::CGContext& context, const std::string& title);
    int style_ = TableCellContentStylePlain;
    int numOfLines_ = 0;
    float aspectRatio_;
    platform::ui::CGRect imgRect_;
    std::weak_ptr<TableViewCell> cell_;
};

}  // namespace common::ext
