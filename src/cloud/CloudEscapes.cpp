/*
 * Three escaping rules, each a table of kept characters handed to the shared percent-escape; they
 * differ only in whether "/" and "~" stay.
 */
#include "src/cloud/CloudEscapes.h"

#include "src/common/utils/PercentEscape.h"

namespace cloud {

namespace {

using common::utils::EscapeTable;

constexpr EscapeTable kCloudFilesPathKeeps = EscapeTable::alphanumericsAnd("-._~/");
constexpr EscapeTable kS3QueryValueKeeps = EscapeTable::alphanumericsAnd("-._~");
// The characters S3's path rule leaves as they are; "~" among the escaped ones.
constexpr EscapeTable kS3KeyPathKeeps = EscapeTable::alphanumericsAnd("-._/");

}  // namespace

std::string escapeCloudFilesPath(std::string_view text) {
    return common::utils::percentEscape(text, kCloudFilesPathKeeps);
}

std::string escapeS3QueryValue(std::string_view text) { return common::utils::percentEscape(text, kS3QueryValueKeeps); }

std::string escapeS3KeyPath(const std::optional<std::string>& key) {
    // No key at all names the bucket root, "/".
    if (!key) return "/";
    std::string path = common::utils::percentEscape(*key, kS3KeyPathKeeps);
    // An empty key also gives "/", and "dir/x" becomes "/dir/x".
    if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
    return path;
}

}  // namespace cloud
