#pragma once
// MPEG-TS segments played round and round as one endless stream: segment N of the stream is
// the loop's segment N mod count with its times moved on by one loop's length for each time
// round (presentation and decode stamps, programme clock references; 90 kHz, wrapping at
// 33 bits as the format does) and its packets' continuity counters moved on as far as a
// whole loop moves them, so a demuxer sees neither a jump back in time nor a lost packet.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tools::fixture {

class TransportStreamLoop {
public:
    TransportStreamLoop(std::vector<std::string> segments, int loopSeconds);

    size_t size() const noexcept { return segments_.size(); }
    // Segment `number` (from 0) of the endless stream.
    std::string segment(uint64_t number) const;

private:
    std::vector<std::string> segments_;
    uint64_t loopTicks_;
    std::array<uint8_t, 8192> counterStep_{};  // per packet id: packets with payload per loop, mod 16
};

}  // namespace tools::fixture
