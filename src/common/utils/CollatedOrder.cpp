#include "src/common/utils/CollatedOrder.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <string_view>

#include "platform/foundation/Locale.h"

namespace common::utils {

namespace {

// A collator of the current locale at secondary strength; null when ICU has none. The POSIX
// locale (a process started under "C") orders by code point, capitals first, whatever the
// strength: the root order stands in for it so that lists stay case-insensitive.
std::unique_ptr<icu::Collator> collatedOrderCollator() {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::createFromName(platform::Locale::currentIdentifier().c_str());
    if (std::string_view(locale.getVariant()) == "POSIX") locale = icu::Locale::getRoot();
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status) || !collator) return nullptr;
    collator->setStrength(icu::Collator::SECONDARY);
    return collator;
}

}  // namespace

std::vector<size_t> collatedOrder(const std::vector<std::optional<std::string>>& keys) {
    std::vector<size_t> order(keys.size());
    std::iota(order.begin(), order.end(), size_t{0});
    const std::unique_ptr<icu::Collator> collator = collatedOrderCollator();
    auto textOf = [&keys](size_t i) -> std::string_view { return keys[i] ? std::string_view(*keys[i]) : ""; };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const std::string_view x = textOf(a), y = textOf(b);
        if (!collator) return x < y;
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult result =
            collator->compareUTF8(icu::StringPiece(x.data(), static_cast<int32_t>(x.size())),
                                  icu::StringPiece(y.data(), static_cast<int32_t>(y.size())), status);
        return U_SUCCESS(status) && result == UCOL_LESS;
    });
    return order;
}

}  // namespace common::utils
