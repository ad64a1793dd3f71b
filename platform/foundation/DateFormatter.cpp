/*
 * Wraps an ICU SimpleDateFormat behind a pointer to Impl: the constructor builds it from a UTF-8
 * pattern, a locale and a time zone, and leaves impl_->format null when ICU rejects the pattern,
 * which isValid then reports. format and parse convert between seconds since 1970 and ICU's
 * milliseconds, and parse accepts only text that is consumed to its very end.
 */
#include "platform/foundation/DateFormatter.h"

#include <unicode/smpdtfmt.h>

#include "platform/foundation/Locale.h"
#include "platform/foundation/LocaleSettings.h"

namespace platform {

struct DateFormatter::Impl {
    std::unique_ptr<icu::SimpleDateFormat> format;
};

DateFormatter::DateFormatter(std::string_view pattern, const std::string& localeIdentifier,
                             const std::string& timeZoneName)
    : impl_(std::make_unique<Impl>()) {
    // An empty identifier falls back to the current locale, so the locale is settled once, when
    // the formatter is made.
    const icu::Locale locale =
        localeIdentifier.empty() ? detail::currentIcuLocale() : icu::Locale::createFromName(localeIdentifier.c_str());
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size()))), locale,
        status);
    // On failure the local formatter is dropped here, impl_->format stays null, and every later
    // call answers empty.
    if (U_FAILURE(status)) return;
    format->adoptTimeZone(detail::createCurrentIcuTimeZone(timeZoneName));
    // Non-lenient parsing makes out-of-range fields such as month 13 fail instead of rolling over
    // into the next year.
    format->setLenient(false);
    impl_->format = std::move(format);
}

DateFormatter::~DateFormatter() = default;
DateFormatter::DateFormatter(DateFormatter&&) noexcept = default;
DateFormatter& DateFormatter::operator=(DateFormatter&&) noexcept = default;

// impl_ is null only in an object that was moved from.
bool DateFormatter::isValid() const noexcept { return impl_ && impl_->format; }

std::string DateFormatter::format(double secondsSince1970) const {
    if (!isValid()) return {};
    icu::UnicodeString text;
    // ICU's UDate is milliseconds, so 1.5 seconds goes in as 1500.0.
    impl_->format->format(secondsSince1970 * 1000.0, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::optional<double> DateFormatter::parse(std::string_view text) const {
    if (!isValid()) return std::nullopt;
    const icu::UnicodeString input =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::ParsePosition position(0);
    const UDate millis = impl_->format->parse(input, position);
    // Rejects input where ICU set an error index, where parsing stopped before the end (trailing
    // text), or that is empty.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length() || input.isEmpty()) return std::nullopt;
    return millis / 1000.0;
}

}  // namespace platform
