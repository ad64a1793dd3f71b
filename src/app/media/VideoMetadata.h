#pragma once
// VideoMetadata: the extra data of a video item, read from its metadata.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace app::media {

class VideoMetadata {
public:
    // "duration" (seconds), "vcount" (number of parts), "actors", "issuDate"; missing numbers 0.
    static std::shared_ptr<VideoMetadata> initWithDictionary(const platform::DictRef& dict);

    float duration() const noexcept { return duration_; }
    int videoCount() const noexcept { return videoCount_; }
    const std::optional<std::string>& actors() const noexcept { return actors_; }
    const std::optional<std::string>& issuDate() const noexcept { return issuDate_; }

private:
    float duration_ = 0;
    int videoCount_ = 0;
    std::optional<std::string> actors_, issuDate_;
};

}  // namespace app::media
