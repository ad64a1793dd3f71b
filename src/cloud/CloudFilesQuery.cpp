/*
 * Assembles the Cloud Files listing query in a fixed parameter order, escaping each text as a
 * path.
 */
#include "src/cloud/CloudFilesQuery.h"

#include "src/cloud/CloudEscapes.h"

namespace cloud {

std::string cloudFilesListingQuery(unsigned limit, const std::optional<std::string>& marker,
                                   const std::optional<std::string>& prefix, const std::optional<std::string>& path) {
    std::string query = "?format=xml";
    // A limit of 0 adds no parameter: limit 5 with prefix "photos/" gives
    // "?format=xml&limit=5&prefix=photos/".
    if (limit != 0) query += "&limit=" + std::to_string(limit);
    if (marker) query += "&marker=" + escapeCloudFilesPath(*marker);
    if (prefix) query += "&prefix=" + escapeCloudFilesPath(*prefix);
    if (path) query += "&path=" + escapeCloudFilesPath(*path);
    return query;
}

}  // namespace cloud
