#pragma once
// The escaping rules of the cloud storage requests, each a table over the one percent-escape
// (src/common/utils/PercentEscape). Texts are escaped as their UTF-8 bytes.
#include <optional>
#include <string>
#include <string_view>

namespace cloud {

// Cloud Files container names, object paths and listing markers and paths: every byte but the
// unreserved ones (letters, digits, "-", ".", "_", "~") and "/" is escaped, so a name holding
// "#", "?", "&" or a blank reaches the store whole and each "/" still separates segments.
std::string escapeCloudFilesPath(std::string_view text);

// S3 query values (prefix, marker, delimiter): every byte but the unreserved ones is escaped,
// so "+" is not read as a blank and "&" or "=" cannot add parameters.
std::string escapeS3QueryValue(std::string_view text);

// An S3 key as a path: every byte but letters, digits, "-", ".", "_" and "/" is escaped, and a
// "/" is put in front unless the result starts with one; no key gives "/".
std::string escapeS3KeyPath(const std::optional<std::string>& key);

}  // namespace cloud
