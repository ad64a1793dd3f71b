/*
 * Builds a private matcher for one enumeration. Under the shared cache lock it fetches or compiles
 * the pattern, reuses or converts the subject's UTF-16 copy, clones the compiled pattern and
 * copies the requested range's text, then lets the lock go. begin() hands that copy to the clone,
 * and next() walks the matches, shifting ICU's range-relative offsets back into subject
 * coordinates. textOf() turns such ranges back into UTF-8. After construction nothing here touches
 * the cache, so matching runs without the lock.
 */
#include "src/common/regex/RegexBlockEnumerationHelper.h"

#include <unicode/uregex.h>

#include "platform/foundation/Utf.h"
#include "src/common/regex/RegexCache.h"
#include "src/common/regex/RegexChecks.h"

namespace common::regex {

RegexBlockEnumerationHelper::RegexBlockEnumerationHelper(const char* selector, const char* receiverClass, Text subject,
                                                         Text regex, RegexOptions options, Range range,
                                                         platform::ErrorRef* error) {
    const checks::Caller caller{selector, receiverClass};
    checks::requireArguments(caller, subject, regex);
    regex_.assign(*regex);
    options_ = options;
    // A bad range is only recorded inside the locked block and thrown after it, once the lock
    // guard has released the cache mutex.
    std::optional<platform::Exception> pending;
    {
        RegexCache& cache = RegexCache::shared();
        platform::MutexLock lock(cache.mutex());
        RegexCache::Entry* entry = cache.entryFor(*regex, options, error);
        // The pattern did not compile: re_ stays null, so ready() is false, and entryFor has
        // already filled `error`.
        if (!entry) return;
        RegexCache::SubjectBuffer* buffer = cache.bufferFor(*subject);
        // The range is checked against UTF-16 units, not UTF-8 bytes.
        auto resolved = checks::resolve(range, buffer->chars.size());
        if (!resolved) {
            pending = checks::exception(caller, platform::kRangeException, "Range or index out of bounds.");
        } else {
            UErrorCode status = U_ZERO_ERROR;
            // The clone is a separate matcher with its own text, so the cache entry's matcher and
            // the text it holds stay untouched.
            RegexHandle clone(uregex_clone(entry->re.get(), &status));
            if (U_SUCCESS(status)) {
                uregex_setTimeLimit(clone.get(), kMatchTimeLimit, &status);
                uregex_setStackLimit(clone.get(), kMatchStackLimit, &status);
            }
            if (U_FAILURE(status)) {
                if (error) *error = checks::enumerationError(status, regex_, options_, *resolved);
            } else {
                re_ = std::move(clone);
                range_ = *resolved;
                groups_ = static_cast<size_t>(entry->captureCount);
                // Only the range is copied, so ICU's offsets start at zero at range_.location;
                // next() adds that location back.
                text_ = buffer->chars.substr(range_.location, range_.length);
                ascii_ = buffer->ascii;
                // A byte substring taken at the same offsets is valid only because ascii means one
                // byte per UTF-16 unit.
                if (ascii_) utf8_ = buffer->utf8.substr(range_.location, range_.length);
            }
        }
    }
    if (pending) throw *pending;
}

bool RegexBlockEnumerationHelper::begin(int* status) {
    UErrorCode st = U_ZERO_ERROR;
    // The pointer stays valid because text_ is a member that lives as long as the clone.
    uregex_setText(re_.get(), reinterpret_cast<const UChar*>(text_.data()), static_cast<int32_t>(text_.size()), &st);
    uregex_reset(re_.get(), 0, &st);
    *status = st;
    return U_SUCCESS(st);
}

bool RegexBlockEnumerationHelper::next(Match& m, int* status) {
    UErrorCode st = U_ZERO_ERROR;
    if (!uregex_findNext(re_.get(), &st)) {
        *status = st;
        return false;
    }
    // Groups that took no part report start -1 and keep kNotFoundRange. Example: with range_ {5,
    // 10}, a whole match at local 2..4 gives Range{7, 2}.
    m.ranges.assign(groups_ + 1, kNotFoundRange);
    for (size_t g = 0; g <= groups_; ++g) {
        int32_t s = uregex_start(re_.get(), static_cast<int32_t>(g), &st);
        int32_t e = uregex_end(re_.get(), static_cast<int32_t>(g), &st);
        if (U_FAILURE(st)) {
            *status = st;
            return false;
        }
        if (s >= 0) m.ranges[g] = Range{range_.location + static_cast<size_t>(s), static_cast<size_t>(e - s)};
    }
    *status = st;
    return true;
}

void RegexBlockEnumerationHelper::fail(int status, platform::ErrorRef* error) const {
    if (error) *error = checks::enumerationError(status, regex_, options_, range_);
}

std::string RegexBlockEnumerationHelper::textOf(Range r) const {
    if (r.location == kNotFound || r.length == 0) return std::string();
    // Assumes r lies inside range_, as every range that next() produces does.
    size_t local = r.location - range_.location;
    if (ascii_) return utf8_.substr(local, r.length);
    return platform::utf::fromUtf16(std::u16string_view(text_).substr(local, r.length));
}

std::vector<std::string> RegexBlockEnumerationHelper::textsOf(const std::vector<Range>& ranges) const {
    std::vector<std::string> out;
    out.reserve(ranges.size());
    for (const Range& r : ranges) out.push_back(textOf(r));
    return out;
}

}  // namespace common::regex
