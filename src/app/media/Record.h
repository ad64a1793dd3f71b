#pragma once
// Record: what a detail screen shows, as the comment backend knows it. A record without an id
// cannot be commented on, shared as a favourite or counted.
#include <memory>
#include <optional>
#include <string>

namespace app::media {

class Record {
public:
    virtual ~Record() = default;
    // The backend's id ("sid"), or none for a record the backend never gave one.
    virtual std::optional<std::string> recordSid() const = 0;
};

using RecordRef = std::shared_ptr<Record>;

}  // namespace app::media
