/*
 * Builds the dark message box and works out its size from the text. messageBoxMetrics measures the
 * text on one line and wrapped, messageBoxSize turns those measures into the box's size, and
 * makeMessageBox builds a box of that size. Inside the inset box, the spinner (when shown) takes
 * the top 28 points and the label the rest.
 */
#include "src/common/ext/MessageBox.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/StringDrawing.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UILabel.h"
#include "src/common/ext/UIFunctions.h"

namespace common::ext {

using namespace platform::ui;

namespace {

constexpr double kMessageBoxInset = 10;
constexpr double kMessageBoxSpinnerRoom = 28;
// The widest line a box widens to: a 300-point box on the 320-point screen.
constexpr double kMessageBoxMaxLineWidth = 280;

UIFontRef messageBoxFont() { return UIFont::boldSystemFontOfSize(16); }

struct MessageBoxMetrics {
    double side = 0;        // S
    double textHeight = 0;  // the text wrapped to S
    double lineWidth = 0;   // the text on one line
};

// With no spinner and a 200×20 line, a is 0, so S = √(4·200·20/3) + 10 ≈ 83.0. The wrapped height
// is measured at width S.
MessageBoxMetrics messageBoxMetrics(bool withSpinner, const std::optional<std::string>& message) {
    const CGSize line = message ? string_drawing::sizeWithFont(*message, messageBoxFont()) : CGSizeZero;
    const double a = withSpinner ? kMessageBoxSpinnerRoom : 0;
    MessageBoxMetrics m;
    m.lineWidth = line.width;
    m.side = a + std::sqrt(a * a + 4.0 * line.width * line.height / 3.0) + 10;
    if (message)
        m.textHeight =
            string_drawing::sizeWithFont(*message, messageBoxFont(), CGSizeMake(m.side, 1e9), NSLineBreakByWordWrapping)
                .height;
    return m;
}

// Centres a 32×32 spinner across the text area at its top, then moves the text area down and
// shrinks it by 28 points.
void addMessageBoxSpinner(UIView& box, CGRect& textRect) {
    auto spinner = UIActivityIndicatorView::create(UIActivityIndicatorViewStyleWhite);
    spinner->setFrame(
        CGRectMake(textRect.origin.x + (textRect.size.width - kMessageBoxSpinnerRoom) / 2, textRect.origin.y, 32, 32));
    spinner->startAnimating();
    box.addSubview(spinner);
    textRect.origin.y += kMessageBoxSpinnerRoom;
    textRect.size.height -= kMessageBoxSpinnerRoom;
}

void addMessageBoxLabel(UIView& box, const CGRect& textRect, const std::optional<std::string>& message) {
    auto label = createLabel(textRect, messageBoxFont(), nullptr, UIColor::whiteColor(), UIColor::blackColor(),
                             CGSizeMake(0, -1), NSTextAlignmentCenter, 0, NSLineBreakByTruncatingTail);
    label->setText(message.value_or(""));
    box.addSubview(label);
}

}  // namespace

// With the 200×20 example: S ≈ 83 is under 120, so the width starts at 140. The 200-point line
// fits within 280 and widens the box to 220. The text has height, so b = 28, and the height is
// max(28, 62.3) + 20 ≈ 82.3.
CGSize messageBoxSize(bool withSpinner, const std::optional<std::string>& message) {
    const MessageBoxMetrics m = messageBoxMetrics(withSpinner, message);
    const double b = (withSpinner || m.textHeight != 0) ? kMessageBoxSpinnerRoom : 0;
    double width = m.side < 120 ? 140 : m.side + 20;
    // A short message stays on one line: wrapped, a Chinese text would break inside a word.
    const double oneLine = m.lineWidth + 2 * kMessageBoxInset;
    if (m.lineWidth <= kMessageBoxMaxLineWidth) width = std::max(width, oneLine);
    return CGSizeMake(width, std::max(b, 0.75 * m.side) + 20);
}

std::shared_ptr<UIView> makeMessageBox(bool withSpinner, const std::optional<std::string>& message) {
    const CGSize size = messageBoxSize(withSpinner, message);
    auto box = UIView::create(CGRectMake(0, 0, size.width, size.height));
    box->setBackgroundColor(UIColor::colorWithWhite(0, 0.8));
    box->layer()->setCornerRadius(8);
    // Insets the text area 10 points on each side of the box before the spinner takes its share.
    CGRect textRect = CGRectInset(box->bounds(), kMessageBoxInset, kMessageBoxInset);
    if (withSpinner) addMessageBoxSpinner(*box, textRect);
    addMessageBoxLabel(*box, textRect, message);
    return box;
}

}  // namespace common::ext
