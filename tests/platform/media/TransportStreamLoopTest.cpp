// The fixture backend's endless live stream from a loop of MPEG-TS segments: each time round,
// every time stamp moves on by the loop's length (wrapping at 33 bits) and every packet's
// continuity counter by as many packets as the loop has, so the stream never jumps back and
// loses no packet where the loop starts again.
#include "tools/fixture-backend/TransportStreamLoop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kWrap = uint64_t{1} << 33;
constexpr uint64_t kTicks = 90000;

void putPesTime(std::string& p, size_t at, unsigned prefix, uint64_t t) {
    p[at] = static_cast<char>(prefix << 4 | (t >> 29 & 0x0e) | 1);
    p[at + 1] = static_cast<char>(t >> 22);
    p[at + 2] = static_cast<char>((t >> 14 & 0xfe) | 1);
    p[at + 3] = static_cast<char>(t >> 7);
    p[at + 4] = static_cast<char>((t << 1 & 0xfe) | 1);
}

uint64_t pesTime(const std::string& p, size_t at) {
    auto b = [&](size_t i) { return uint64_t(static_cast<unsigned char>(p[at + i])); };
    return (b(0) >> 1 & 7) << 30 | b(1) << 22 | (b(2) >> 1) << 15 | b(3) << 7 | b(4) >> 1;
}

uint64_t pcrBase(const std::string& p) {
    auto b = [&](size_t i) { return uint64_t(static_cast<unsigned char>(p[6 + i])); };
    return b(0) << 25 | b(1) << 17 | b(2) << 9 | b(3) << 1 | b(4) >> 7;
}

// One 188-byte video packet starting a PES with both stamps, a PCR in its adaptation field.
std::string videoPacket(unsigned counter, uint64_t pts, uint64_t dts, uint64_t pcr) {
    std::string p(188, '\xff');
    p[0] = 0x47, p[1] = 0x41, p[2] = 0x00, p[3] = static_cast<char>(0x30 | counter);
    p[4] = 7, p[5] = 0x10;
    p[6] = static_cast<char>(pcr >> 25), p[7] = static_cast<char>(pcr >> 17), p[8] = static_cast<char>(pcr >> 9);
    p[9] = static_cast<char>(pcr >> 1), p[10] = static_cast<char>((pcr & 1) << 7 | 0x7e), p[11] = 0;
    const std::string pes = {0, 0, 1, '\xe0', 0, 0, '\x80', '\xc0', 10};
    p.replace(12, pes.size(), pes);
    putPesTime(p, 21, 3, pts);
    putPesTime(p, 26, 1, dts);
    return p;
}

// One packet of the same stream with only an adaptation field (a PCR, no payload): its
// counter repeats the packet before it and a loop's step must not count it.
std::string adaptationOnlyPacket(unsigned counter, uint64_t pcr) {
    std::string p = videoPacket(counter, 0, 0, pcr);
    p[3] = static_cast<char>(0x20 | counter);
    p[4] = static_cast<char>(183);
    p.replace(12, std::string::npos, 176, '\xff');
    return p;
}

unsigned counterOf(const std::string& p, size_t packet = 0) {
    return static_cast<unsigned char>(p[packet * 188 + 3]) & 0x0f;
}

TEST(TransportStreamLoopTest, EachRoundMovesTimesAndCountersOnFromTheRoundBefore) {
    // Two segments of one second: the first a video packet and a packet without payload, the
    // second a video packet a second later. Two payload packets per loop: counters step by 2.
    const std::vector<std::string> originals = {
        videoPacket(0, 126000, 120000, 117000) + adaptationOnlyPacket(0, 117000 + 45000),
        videoPacket(1, 126000 + kTicks, 120000 + kTicks, 117000 + kTicks)};
    const tools::fixture::TransportStreamLoop loop(originals, 2);
    struct Case {
        uint64_t number;
        uint64_t shift;  // ticks
        unsigned counter;
    };
    const Case cases[] = {
        {0, 0, 0},
        {1, 0, 1},
        {2, 2 * kTicks, 2},
        {3, 2 * kTicks, 3},
        {17, 16 * kTicks, 1},
        // Far into the clock, where the 33-bit stamps wrap.
        {uint64_t{2} * 50000, uint64_t{50000} * 2 * kTicks, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const std::string segment = loop.segment(c.number);
        const std::string& original = originals[c.number % 2];
        ASSERT_EQ(segment.size(), original.size());
        const uint64_t base = c.number % 2 ? kTicks : 0;
        EXPECT_EQ(pesTime(segment, 21), (126000 + base + c.shift) % kWrap);
        EXPECT_EQ(pesTime(segment, 26), (120000 + base + c.shift) % kWrap);
        EXPECT_EQ(pcrBase(segment), (117000 + base + c.shift) % kWrap);
        EXPECT_EQ(counterOf(segment), c.counter);
        EXPECT_EQ(static_cast<unsigned char>(segment[21]) >> 4, 3u) << "the marker bits stay";
        EXPECT_EQ(segment.substr(31, 188 - 31), original.substr(31, 188 - 31)) << "the payload stays";
        if (c.number % 2 == 0) {
            EXPECT_EQ(counterOf(segment, 1), c.counter) << "a packet without payload repeats the counter";
            EXPECT_EQ(pcrBase(segment.substr(188)), (117000 + 45000 + c.shift) % kWrap);
        }
    }
}

}  // namespace
