/*
 * Builds immutable fonts through factories that all reach one constructor, which floors the size
 * at 0. fontWithName derives the bold and italic flags from the name. Metrics are asked of the
 * shared TextMeasurer on each call. Equality compares only the name and the size.
 */
#include "platform/ui/UIFont.h"

#include "platform/ui/Geometry.h"
#include "platform/ui/TextMeasurer.h"

namespace platform::ui {

UIFont::UIFont(std::string name, double size, bool bold, bool italic)
    : name_(std::move(name)), size_(size < 0 ? 0 : size), bold_(bold), italic_(italic) {}

UIFontRef UIFont::systemFontOfSize(double size) {
    return std::make_shared<UIFont>(".HelveticaNeueUI", size, false, false);
}

UIFontRef UIFont::boldSystemFontOfSize(double size) {
    return std::make_shared<UIFont>(".HelveticaNeueUI-Bold", size, true, false);
}

UIFontRef UIFont::italicSystemFontOfSize(double size) {
    return std::make_shared<UIFont>(".HelveticaNeueUI-Italic", size, false, true);
}

UIFontRef UIFont::fontWithName(std::string_view name, double size) {
    if (name.empty()) return systemFontOfSize(size);
    // The substring match is case-sensitive: "Arial-BoldItalicMT" is both bold and italic, while
    // "helvetica-bold" is neither.
    bool bold = name.find("Bold") != std::string_view::npos;
    bool italic = name.find("Italic") != std::string_view::npos || name.find("Oblique") != std::string_view::npos;
    return std::make_shared<UIFont>(std::string(name), size, bold, italic);
}

UIFontRef UIFont::fontWithSize(double size) const { return std::make_shared<UIFont>(name_, size, bold_, italic_); }

std::string UIFont::familyName() const {
    // Cut at the first dash, e.g. ".HelveticaNeueUI-Bold" gives ".HelveticaNeueUI"; a name without
    // a dash is returned whole.
    auto dash = name_.find('-');
    return dash == std::string::npos ? name_ : name_.substr(0, dash);
}

double UIFont::lineHeight() const { return TextMeasurer::shared().lineHeight(*this); }
double UIFont::ascender() const { return TextMeasurer::shared().ascender(*this); }
// Derived as ascender minus line height, so it is negative whenever the line height exceeds the
// ascender.
double UIFont::descender() const { return ascender() - lineHeight(); }

std::string UIFont::description() const { return "<UIFont: " + name_ + " " + formatCGFloat(size_) + ">"; }

bool UIFont::isEqual(const Object& other) const {
    auto* o = dynamic_cast<const UIFont*>(&other);
    // The bold and italic flags are not compared.
    return o && o->name_ == name_ && o->size_ == size_;
}

}  // namespace platform::ui
