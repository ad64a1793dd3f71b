#pragma once
// MIME types by file name extension, from the system's table (Debian's /etc/mime.types).
#include <optional>
#include <string>
#include <string_view>

namespace platform::net {

// The preferred MIME type for an extension (without the dot, any case); empty when unknown.
std::optional<std::string> mimeTypeForExtension(std::string_view extension);
// The same for the extension of a path's last component.
std::optional<std::string> mimeTypeForPath(std::string_view path);
// Reads another table instead of /etc/mime.types (tests); an empty path goes back to it.
void setMimeTypesFile(std::string path);

}  // namespace platform::net
