#pragma once
// MediaType: one category entry of a type reply, with its options as nested entries. The type
// tabs work on the plain dictionaries; this is the typed reading of the same keys, which no
// screen uses yet (it stays, as the media module defines it).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace app::media {

class MediaType {
public:
    // "title", "key", "value", "url" and "options" (one entry per element that is a
    // dictionary). Values that are not text are read as their text form.
    static std::shared_ptr<MediaType> initWithDictionary(const platform::DictRef& dict);

    const std::optional<std::string>& title() const noexcept { return title_; }
    const std::optional<std::string>& key() const noexcept { return key_; }
    const std::optional<std::string>& value() const noexcept { return value_; }
    const std::optional<std::string>& url() const noexcept { return url_; }
    const std::vector<std::shared_ptr<MediaType>>& options() const noexcept { return options_; }

private:
    std::optional<std::string> title_, key_, value_, url_;
    std::vector<std::shared_ptr<MediaType>> options_;
};

}  // namespace app::media
