#pragma once
// Movies for the media picker's tests: the fixture clip (12 s, one picture), and the same made
// any length (to the 600th of a second).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/foundation/FileUtil.h"
#include "tests/support/TestEnvironment.h"

namespace platform::ui::test {

inline std::string clipBytes() {
    std::string bytes;
    EXPECT_TRUE(FileUtil::readFile(tvapp::test::fixtureDir() + "/clip.mp4", bytes));
    return bytes;
}

// The fixture clip made `seconds` long: its one picture shown that long, as the movie and track
// headers and the sample table all say (timescale 600).
inline std::string clipLasting(double seconds) {
    std::string bytes = clipBytes();
    const auto ticks = static_cast<uint32_t>(std::lround(seconds * 600));
    // Where each box's duration lies after its type: mvhd and mdhd after creation, modification
    // and timescale; tkhd after creation, modification, track and a reserved word; the one
    // sample's delta of stts after its count of entries and of samples.
    for (const auto& [type, offset] : {std::pair{"mvhd", 20}, {"tkhd", 24}, {"mdhd", 20}, {"stts", 16}}) {
        const size_t at = bytes.find(type);
        EXPECT_NE(at, std::string::npos) << type;
        if (at == std::string::npos) continue;
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<size_t>(offset + i)] = static_cast<char>(ticks >> (24 - 8 * i));
    }
    return bytes;
}

}  // namespace platform::ui::test
