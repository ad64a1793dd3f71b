// The upload picture's descent, with a fake encoder whose size follows the quality: each
// encoding's quality is recorded, and its bytes name the quality they were made at.
#include "src/sns/connectorkit/JpegDescent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using sns::services::JpegDescent;
using sns::services::jpegWithinLimit;

struct FakeJpegEncoder {
    // Bytes at each quality in tenths (index 1 for 0.1 up to 9 for 0.9).
    std::vector<size_t> sizeAtTenths;
    std::vector<long> askedTenths;

    std::string operator()(double quality) {
        const long tenths = std::lround(quality * 10);
        askedTenths.push_back(tenths);
        std::string data(sizeAtTenths.at(static_cast<size_t>(tenths)), 'j');
        data[0] = static_cast<char>('0' + tenths);
        return data;
    }
};

TEST(JpegDescentTest, LowersTheQualityUntilThePictureFits) {
    constexpr size_t kOver = 900000;
    const struct {
        const char* name;
        double firstQuality;
        std::vector<size_t> sizeAtTenths;
        std::vector<long> askedTenths;
        size_t sentSize;
    } cases[] = {
        {"fits at once", 0.9, {0, 1, 1, 1, 1, 1, 1, 1, 1, 600000}, {9}, 600000},
        {"one byte over, then at the limit", 0.9, {0, 1, 1, 1, 1, 1, 1, 1, 700000, 700001}, {9, 8}, 700000},
        {"never fits", 0.9, std::vector<size_t>(10, kOver), {9, 8, 7, 6, 5, 4, 3, 2, 1}, kOver},
        {"never fits from 0.6", 0.6, std::vector<size_t>(10, kOver), {6, 5, 4, 3, 2, 1}, kOver},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeJpegEncoder encoder{c.sizeAtTenths, {}};
        const std::string sent =
            jpegWithinLimit([&encoder](double quality) { return encoder(quality); }, JpegDescent{c.firstQuality});
        EXPECT_EQ(encoder.askedTenths, c.askedTenths);
        EXPECT_EQ(sent.size(), c.sentSize);
        EXPECT_EQ(sent[0], '0' + c.askedTenths.back());
    }
}

}  // namespace
