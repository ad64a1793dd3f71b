#pragma once
// TVEpg: one programme-guide row of the `epg` table, and the table's class-level store.
// A row without a name is a placeholder: it marks an hour of the guide that is known to be
// empty or not yet loaded. Day lists leave placeholders out.
//
// Day bounds are the local day of the given time (Utils::getStartTimestampOfDay and
// getEndTimestampOfDay); every time is bound as a 64-bit integer. Main thread only, on the one
// shared connection (Dao): look-ups answer none, counts 0 and writes false when the store
// cannot be opened.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace app::live {

class TVEpg;
using TVEpgRef = std::shared_ptr<TVEpg>;

class TVEpg {
public:
    TVEpg() = default;
    // From a table row or a reply item: "channel_id", "name", "start_time", "end_time" (JSON
    // null counts as absent; numbers and numeric texts are read as 64-bit integers).
    static TVEpgRef initWithDictionary(const platform::Value& dict);
    // The same, as the typed read of a reply entry: none for anything but a dictionary.
    static TVEpgRef from(const platform::Value& dict) { return initWithDictionary(dict); }

    const std::optional<std::string>& channelId() const noexcept { return channelId_; }
    void setChannelId(std::optional<std::string> id) { channelId_ = std::move(id); }
    const std::optional<std::string>& name() const noexcept { return name_; }
    void setName(std::optional<std::string> name) { name_ = std::move(name); }
    int64_t startTime() const noexcept { return startTime_; }
    void setStartTime(int64_t t) noexcept { startTime_ = t; }
    int64_t endTime() const noexcept { return endTime_; }
    void setEndTime(int64_t t) noexcept { endTime_ = t; }
    // A placeholder: no name at all.
    bool isPlaceholder() const noexcept { return !name_.has_value(); }
    // The row as a dictionary with the table's keys (an absent name stays absent).
    platform::DictRef dict() const;

    // ---- the table ----
    // One insert per element inside one transaction; answers how many went in. Nothing (and
    // no transaction) for an absent or empty array; a failed commit rolls back and answers 0.
    static int addEpgs(const platform::ArrayRef& rows);
    [[nodiscard]] static bool addEpg(const platform::DictRef& row);
    // Removes the channel's rows starting in [from, to).
    [[nodiscard]] static bool clear(std::string_view channelId, int64_t from, int64_t to);
    [[nodiscard]] static bool clearByChannel(std::string_view channelId);
    // The row on air at t (start <= t < end), a named one before a placeholder of the same start.
    static TVEpgRef getEpgByChannel(std::string_view channelId, int64_t t);
    // The first row starting after t; the last one starting before t.
    static TVEpgRef getNextEpg(std::string_view channelId, int64_t t);
    static TVEpgRef getPreEpg(std::string_view channelId, int64_t t);
    // Named rows starting on the local day of t: their number, and the one at `index`.
    static int getCountByChannel(std::string_view channelId, int64_t t);
    static TVEpgRef getEpgByChannelAtIndex(std::string_view channelId, int index, int64_t t);

private:
    std::optional<std::string> channelId_;
    std::optional<std::string> name_;
    int64_t startTime_ = 0;
    int64_t endTime_ = 0;
};

}  // namespace app::live
