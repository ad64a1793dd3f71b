#pragma once
// A pattern date formatter over ICU ("yyyy-MM-dd HH:mm:ss", "ccc"): formats and parses in a
// locale and time zone fixed when it is made (the current ones by default). Parsing is strict:
// the whole text must match the pattern. One object per thread (ICU formatters keep state).
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class DateFormatter {
public:
    // Empty locale / zone: the current locale and default time zone at the time of the call.
    explicit DateFormatter(std::string_view pattern, const std::string& localeIdentifier = {},
                           const std::string& timeZoneName = {});
    ~DateFormatter();
    DateFormatter(DateFormatter&&) noexcept;
    DateFormatter& operator=(DateFormatter&&) noexcept;

    // False for a pattern ICU rejects; such a formatter formats "" and parses nothing.
    bool isValid() const noexcept;
    std::string format(double secondsSince1970) const;
    std::optional<double> parse(std::string_view text) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
