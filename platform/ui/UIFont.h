#pragma once
// UIFont: a family, a weight and a point size. Metrics come from the shared text measurer
// (TextMeasurer.h), so that layouts are deterministic unless a test swaps the measurer.
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"

namespace platform::ui {

class UIFont;
using UIFontRef = std::shared_ptr<UIFont>;

class UIFont : public Object {
public:
    static UIFontRef systemFontOfSize(double size);
    static UIFontRef boldSystemFontOfSize(double size);
    static UIFontRef italicSystemFontOfSize(double size);
    // Any name; a name containing "Bold" is bold. An empty name gives the system font.
    static UIFontRef fontWithName(std::string_view name, double size);
    UIFontRef fontWithSize(double size) const;

    static double labelFontSize() { return 17; }
    static double buttonFontSize() { return 18; }
    static double smallSystemFontSize() { return 12; }
    static double systemFontSize() { return 14; }

    const std::string& fontName() const noexcept { return name_; }
    std::string familyName() const;
    double pointSize() const noexcept { return size_; }
    bool isBold() const noexcept { return bold_; }
    bool isItalic() const noexcept { return italic_; }
    // ceil(1.2 em) with the default measurer.
    double lineHeight() const;
    double ascender() const;
    double descender() const;  // negative

    std::string className() const override { return "UIFont"; }
    // "<UIFont: Helvetica-Bold 16>"-like: font name and point size.
    std::string description() const override;
    bool isEqual(const Object& other) const override;

    UIFont(std::string name, double size, bool bold, bool italic);

private:
    std::string name_;
    double size_;
    bool bold_;
    bool italic_;
};

}  // namespace platform::ui
