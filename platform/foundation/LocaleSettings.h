#pragma once
// ICU views of the current locale and time zone, for the date sources of this folder only
// (keeps ICU out of the public headers).
#include <string>

#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace platform::detail {

icu::Locale currentIcuLocale();
// A new zone the caller owns: `name`, or the default zone when `name` is empty.
icu::TimeZone* createCurrentIcuTimeZone(const std::string& name);

}  // namespace platform::detail
