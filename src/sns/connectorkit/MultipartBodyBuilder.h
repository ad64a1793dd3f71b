#pragma once
// A multipart body written exactly as the caller tells it: each part is the delimiter line,
// the caller's raw header text (its lines with their own CR LF, so a service's "name = "
// spelling or a missing blank survives), a blank line, the content and CR LF; the body ends
// with the closing delimiter, with or without the trailing "--" a service expects. Nothing is
// normalised or checked: the caller picks a boundary that appears nowhere in what it frames.
#include <string>
#include <string_view>

namespace sns::services {

class MultipartBodyBuilder {
public:
    enum class Closing { WithDashes, WithoutDashes };

    explicit MultipartBodyBuilder(std::string boundary);

    const std::string& boundary() const noexcept { return boundary_; }
    // "multipart/form-data; boundary=" and the boundary.
    std::string contentType() const;

    void addPart(std::string_view headerText, std::string_view content);
    // The body, closed; the builder starts empty again.
    std::string finish(Closing closing);

private:
    std::string boundary_;
    std::string body_;
};

}  // namespace sns::services
