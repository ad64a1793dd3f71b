#pragma once
// Sorting texts as a person reads them: the current locale's collator (ICU) at secondary
// strength, so letter case is ignored. The weather tables and the share menu sort with it.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace common::utils {

// The order that sorts the keys ascending; ties keep their order. Absent keys sort as empty
// text.
std::vector<size_t> collatedOrder(const std::vector<std::optional<std::string>>& keys);

}  // namespace common::utils
