/*
 * Tests how the companion records of a media item are built from parsed JSON dictionaries and what
 * they give back: which keys survive a write back through dict(), how null and missing values
 * default, how numbers and numeric text convert, and how nested option entries are built.
 */
#include <gtest/gtest.h>

#include "src/app/media/MediaResource.h"
#include "src/app/media/MediaType.h"
#include "src/app/media/VideoMetadata.h"
#include "src/common/json/JSONDeserializing.h"

namespace {

using app::media::MediaResource;
using app::media::MediaType;
using app::media::VideoMetadata;
using platform::Value;

// Every test passes object text here, so the parsed value is a dictionary.
platform::DictRef dictOf(const char* text) { return common::json::deserializing::objectFromJSONString(text).dict(); }

TEST(MediaCompanionsTest, AResourceWritesBackOnlyWhatIsPresent) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {R"({"placeholder":"p.png","src":"http://x/a.jpg","thumbnail":"http://x/t.jpg","title":"图"})",
         R"({"placeholder":"p.png","src":"http://x/a.jpg","thumbnail":"http://x/t.jpg","title":"图"})"},
        {R"({"src":"http://x/a.mp4"})", R"({"src":"http://x/a.mp4"})"},
        {R"({"src":null,"title":null,"other":"dropped"})", R"({})"},
        {R"({"title":2026})", R"({"title":"2026"})"},
    };
    // Comparing through Value checks keys and values together, so an extra or dropped key fails
    // like a changed value; the third case shows null values and unknown keys both vanish, the
    // fourth that a number title comes back as text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(Value(MediaResource::initWithDictionary(dictOf(c.in))->dict()), Value(dictOf(c.out)));
    }
    // A null dictionary still gives a record, one with nothing to write back.
    EXPECT_TRUE(MediaResource::initWithDictionary(nullptr)->dict()->empty());
}

TEST(MediaCompanionsTest, VideoMetadataReadsItsKeysAndDefaultsMissingNumbersToZero) {
    // duration arrives as numeric text and vcount as a number, so both getters must convert.
    auto full = VideoMetadata::initWithDictionary(
        dictOf(R"({"duration":"5400.5","vcount":24,"actors":"张三 李四","issuDate":"2026-01-01"})"));
    EXPECT_FLOAT_EQ(full->duration(), 5400.5f);
    EXPECT_EQ(full->videoCount(), 24);
    EXPECT_EQ(full->actors(), "张三 李四");
    EXPECT_EQ(full->issuDate(), "2026-01-01");
    // An explicit null duration and the absent vcount and actors all default: numbers to 0, text
    // to nullopt.
    auto empty = VideoMetadata::initWithDictionary(dictOf(R"({"duration":null})"));
    EXPECT_EQ(empty->duration(), 0);
    EXPECT_EQ(empty->videoCount(), 0);
    EXPECT_EQ(empty->actors(), std::nullopt);
}

TEST(MediaCompanionsTest, ATypeEntryBuildsOneNestedEntryPerOption) {
    // The string element in options is not an object and gives no entry, so three elements yield
    // two options; the number value 2026 is read back as the text "2026".
    auto type = MediaType::initWithDictionary(dictOf(R"({"title":"年代","key":"year","value":2026,
        "url":"http://x/types","options":[{"title":"2026","value":2026},"not an option",{"title":"更早","value":"older"}]})"));
    EXPECT_EQ(type->title(), "年代");
    EXPECT_EQ(type->key(), "year");
    EXPECT_EQ(type->value(), "2026");
    EXPECT_EQ(type->url(), "http://x/types");
    ASSERT_EQ(type->options().size(), 2u);
    EXPECT_EQ(type->options()[1]->value(), "older");
    // An option without an options array of its own gets an empty list.
    EXPECT_TRUE(type->options()[1]->options().empty());
}

}  // namespace
