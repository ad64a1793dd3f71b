#pragma once
// MediaResource: a picture or video inside an item's metadata ("images" / "videos").
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace app::media {

class MediaResource {
public:
    // Keys "placeholder", "src", "thumbnail", "title"; null and non-text values are absent.
    static std::shared_ptr<MediaResource> initWithDictionary(const platform::DictRef& dict);
    // Only the keys whose value is present.
    platform::DictRef dict() const;

    const std::optional<std::string>& placeHolder() const noexcept { return placeHolder_; }
    const std::optional<std::string>& src() const noexcept { return src_; }
    const std::optional<std::string>& thumbnail() const noexcept { return thumbnail_; }
    const std::optional<std::string>& title() const noexcept { return title_; }

private:
    std::optional<std::string> placeHolder_, src_, thumbnail_, title_;
};

}  // namespace app::media
