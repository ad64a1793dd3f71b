#pragma once
// The listing query the Cloud Files requests share: "?format=xml", then "&limit=N" when the
// limit is not 0, then "&marker=", "&prefix=" and "&path=" for each text given, the texts
// escaped as path segments.
#include <optional>
#include <string>

namespace cloud {

std::string cloudFilesListingQuery(unsigned limit, const std::optional<std::string>& marker,
                                   const std::optional<std::string>& prefix = std::nullopt,
                                   const std::optional<std::string>& path = std::nullopt);

}  // namespace cloud
