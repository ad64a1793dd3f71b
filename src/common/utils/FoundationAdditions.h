#pragma once
// Small additions to strings, dates, arrays, dictionaries and form data used across the
// modules: digests, searching and splitting, version comparison, address and e-mail checks,
// date formatting and parsing, initials of Chinese names, multipart form bodies.
//
// Positions and lengths of text count UTF-16 units. Dates are seconds since 1970. Absent text
// is std::nullopt.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

namespace common::utils {

// Arrays and dictionaries.

// A new mutable array with the elements in reverse order (empty for an absent array).
platform::ArrayRef reverse(const platform::ArrayRef& array);
// One form part per key, in the dictionary's order, each value by its description.
std::string postData(const platform::DictRef& dict);

// Multipart form parts, separated by the line "--HelloPilvo\r\n". The separator is written
// first only while the data holds fewer than 10 bytes.
void appendStringForKey(std::string& data, const platform::Value& value, std::string_view name);
// The name is not written: the part is the bare bytes.
void appendDataForKey(std::string& data, std::string_view bytes, std::string_view name);

// Dates, in the current locale and time zone.

// The weekday's short stand-alone name ("ccc": "Tue", "周二").
std::string weekName(double date);
std::string format(double date, std::string_view pattern);
// Absent when the whole text does not parse with the pattern.
std::optional<double> dateWithFormat(std::string_view text, std::string_view pattern);

// Strings.

// 32 lower-case hexadecimal digits of the MD5 digest of the UTF-8 bytes.
std::string md5(std::string_view text);
// UTF-16 position of the first / last occurrence, -1 when absent.
long indexOf(std::string_view text, std::string_view part);
long lastIndexOf(std::string_view text, std::string_view part);
// The pieces between any of the separator characters; empty pieces are kept.
std::vector<std::string> split(std::string_view text, std::string_view separators);
// Every occurrence of `part`, left to right, replaced by `with`; the text put in is not searched
// again, and an empty `part` changes nothing.
std::string replaceAll(std::string_view text, std::string_view part, std::string_view with);
// Every "{name}" replaced by the value.
std::string placeHolder(std::string_view text, std::string_view name, std::string_view value);
// 1, 0 or -1 as the dotted version is later than, equal to or earlier than the other one;
// missing parts count as 0 ("1.2" equals "1.2.0").
int compareToVersion(std::string_view version, std::string_view other);
// True when the text starts with "http://" (case matters); false for absent text.
bool isURL(std::optional<std::string_view> text);
// True when the whole text looks like an e-mail address.
bool isEmail(std::string_view text);
// Percent-escaped as UTF-8 with the reserved characters too, then escaped once more (so each
// "%" of the first pass becomes "%25").
std::string encodeUrlString(std::string_view text);
// Each ideograph U+4E00..U+9FA6 replaced by the lower-case initial of its Mandarin reading;
// every other character is kept as it is.
std::string pinyin(std::string_view text);

}  // namespace common::utils
