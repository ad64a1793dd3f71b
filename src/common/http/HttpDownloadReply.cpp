#include "src/common/http/HttpDownloadReply.h"

#include <cctype>
#include <limits>
#include <string_view>

#include "platform/foundation/Format.h"
#include "src/common/http/HttpRequestError.h"

namespace common::http {

namespace {

constexpr const char* kMisplacedPartFormat =
    "The server sent the download from byte %llu, but its partial file ends at byte %llu";
constexpr const char* kUnplacedPart = "The server sent part of the download without a usable Content-Range";
constexpr const char* kResumeRefusedFormat =
    "The server refused to send the download from byte %llu, where its partial file ends";
constexpr const char* kNotTheRestFormat = "The server sent bytes %llu-%llu of the download, not all the rest of it";
constexpr const char* kUnaskedPart = "The server sent part of the download to a request for all of it";

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Leading decimal digits, taken off `s`; nothing when there are none or they overflow.
std::optional<uint64_t> takeNumber(std::string_view& s) {
    uint64_t n = 0;
    size_t i = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        const uint64_t digit = static_cast<uint64_t>(s[i] - '0');
        if (n > (std::numeric_limits<uint64_t>::max() - digit) / 10) return std::nullopt;
        n = n * 10 + digit;
    }
    if (i == 0) return std::nullopt;
    s.remove_prefix(i);
    return n;
}

bool takePrefix(std::string_view& s, std::string_view prefix) {
    if (s.substr(0, prefix.size()) != prefix) return false;
    s.remove_prefix(prefix.size());
    return true;
}

// The part after the unit of "bytes <range>/<length>".
std::optional<std::string_view> byteRangeSpec(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    std::string_view s = trimmed(*value);
    constexpr std::string_view unit = "bytes";
    if (s.size() <= unit.size()) return std::nullopt;
    for (size_t i = 0; i < unit.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(s[i])) != unit[i]) return std::nullopt;
    }
    s.remove_prefix(unit.size());
    const std::string_view rest = trimmed(s);
    if (rest.size() == s.size()) return std::nullopt;  // no blank after the unit
    return rest;
}

// "bytes <first>-<last>/<length>", where the length may be "*" (not known).
struct ByteRange {
    uint64_t first = 0;
    uint64_t last = 0;
    std::optional<uint64_t> length;
};

std::optional<ByteRange> byteRange(const std::optional<std::string>& value) {
    std::optional<std::string_view> spec = byteRangeSpec(value);
    if (!spec) return std::nullopt;
    ByteRange range;
    const std::optional<uint64_t> first = takeNumber(*spec);
    if (!first || !takePrefix(*spec, "-")) return std::nullopt;
    const std::optional<uint64_t> last = takeNumber(*spec);
    if (!last || *last < *first || !takePrefix(*spec, "/")) return std::nullopt;
    range.first = *first;
    range.last = *last;
    if (*spec == "*") return range;
    range.length = takeNumber(*spec);
    if (!range.length || !spec->empty() || *last >= *range.length) return std::nullopt;
    return range;
}

// "bytes */<length>", the answer to a range past the end: the whole length.
std::optional<uint64_t> unsatisfiedLength(const std::optional<std::string>& value) {
    std::optional<std::string_view> spec = byteRangeSpec(value);
    if (!spec || !takePrefix(*spec, "*/")) return std::nullopt;
    const std::optional<uint64_t> length = takeNumber(*spec);
    if (!length || !spec->empty()) return std::nullopt;
    return length;
}

bool isSuccess(int status) { return status >= 200 && status <= 299; }

}  // namespace

HttpDownloadReply HttpDownloadReply::judge(const Facts& facts) {
    if (facts.redirectPending || facts.challengePending) return HttpDownloadReply(Kind::NotTheDownload);
    if (facts.resumingFrom) return judgeResume(facts, *facts.resumingFrom);
    if (facts.status == 206 && !facts.askedForRange) return refused(kUnaskedPart);
    if (isSuccess(facts.status)) return HttpDownloadReply(Kind::Download);
    return HttpDownloadReply(facts.errorReplyIsTheDownload ? Kind::ErrorPage : Kind::NotTheDownload);
}

HttpDownloadReply HttpDownloadReply::refused(std::string message) {
    return HttpDownloadReply(Kind::Refused, HttpRequestError::make(ConnectionFailureErrorType, std::move(message)));
}

// Only the rest of the kept file is appended to it, and only a whole new body starts it over;
// an error reply never costs it, so a later request can still resume.
HttpDownloadReply HttpDownloadReply::judgeResume(const Facts& facts, uint64_t kept) {
    if (facts.status == 206) return judgePart(facts, kept);
    if (facts.status == 416) {
        if (unsatisfiedLength(facts.contentRange) == kept) return HttpDownloadReply(Kind::LeftoverWhole);
        return refused(platform::fmt(kResumeRefusedFormat, static_cast<unsigned long long>(kept)));
    }
    if (isSuccess(facts.status)) return HttpDownloadReply(Kind::Download);
    return HttpDownloadReply(Kind::NotTheDownload);
}

// The part must start where the kept file ends and end where the whole does, so that the
// finished file is the whole length the range names (an unknown length cannot be told whole).
HttpDownloadReply HttpDownloadReply::judgePart(const Facts& facts, uint64_t kept) {
    const std::optional<ByteRange> range = byteRange(facts.contentRange);
    if (!range) return refused(kUnplacedPart);
    if (range->first != kept)
        return refused(platform::fmt(kMisplacedPartFormat, static_cast<unsigned long long>(range->first),
                                     static_cast<unsigned long long>(kept)));
    if (!range->length || range->last + 1 != *range->length)
        return refused(platform::fmt(kNotTheRestFormat, static_cast<unsigned long long>(range->first),
                                     static_cast<unsigned long long>(range->last)));
    HttpDownloadReply reply(Kind::Continuation);
    reply.part_ = Part{range->first, range->last - range->first + 1};
    return reply;
}

bool HttpDownloadReply::writesFile() const {
    return kind_ == Kind::Download || kind_ == Kind::Continuation || kind_ == Kind::ErrorPage;
}

}  // namespace common::http
