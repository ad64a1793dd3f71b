// The typed reads of the replies the screens use most: each answers nothing for an entry of the
// wrong shape and reads a right one; the one "value to text" rule.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/foundation/Value.h"
#include "src/app/core/AppConf.h"
#include "src/app/core/ReplyFields.h"
#include "src/app/live/TVChannel.h"
#include "src/app/live/TVEpg.h"
#include "src/app/media/Comment.h"
#include "src/app/media/Media.h"
#include "src/app/report/ReportRecord.h"
#include "src/app/weather/Weather.h"
#include "src/common/json/JSONDeserializing.h"
#include "tests/support/TestEnvironment.h"

namespace {

using platform::Value;

// Parses JSON text into a Value. It is used both for the right entries and for the array among the
// wrong shapes.
Value json(const std::string& text) { return common::json::deserializing::objectFromJSONString(text); }

// One row per record type. `reads` turns that type's from() into a yes or no, and `firstField`
// reads one field back as text, so every type fits the same loop.
struct RecordCase {
    const char* name;
    std::function<bool(const Value&)> reads;              // whether from() answered something
    std::string entry;                                    // a right entry, as JSON
    std::function<std::string(const Value&)> firstField;  // a field read from it
    std::string expected;
};

TEST(ReplyRecordsTest, WrongShapesAnswerNothingAndRightOnesAreRead) {
    tvapp::test::TempAppRoot root;
    // Some fields arrive in the other JSON type than their reader returns. The channel's numeric
    // channelId 7 reads back as the text "7", and the programme's text start_time "100" reads back
    // as the number 100.
    const RecordCase cases[] = {
        {"module entry", [](const Value& v) { return app::core::AppConf::from(v) != nullptr; },
         R"({"id":"news","title":"新闻"})",
         [](const Value& v) { return app::core::AppConf::from(v)->title().value_or(""); }, "新闻"},
        {"channel", [](const Value& v) { return app::live::TVChannel::from(v) != nullptr; },
         R"({"channelId":7,"name":"一套"})",
         [](const Value& v) { return app::live::TVChannel::from(v)->channelId().value_or(""); }, "7"},
        {"programme", [](const Value& v) { return app::live::TVEpg::from(v) != nullptr; },
         R"({"channel_id":"7","name":"新闻联播","start_time":"100","end_time":200})",
         [](const Value& v) { return std::to_string(app::live::TVEpg::from(v)->startTime()); }, "100"},
        {"list item", [](const Value& v) { return app::media::Media::from(v) != nullptr; },
         R"({"id":3,"title":"头条"})", [](const Value& v) { return app::media::Media::from(v)->title().value_or(""); },
         "头条"},
        {"comment", [](const Value& v) { return app::media::Comment::from(v).has_value(); },
         R"({"username":"viewer","content":"好"})",
         [](const Value& v) { return app::media::Comment::from(v)->content.value_or(""); }, "好"},
        {"weather day", [](const Value& v) { return app::weather::Weather::from(v) != nullptr; },
         R"({"temp":"1~9","weather":"晴"})",
         [](const Value& v) { return app::weather::Weather::from(v)->temp.value_or(""); }, "1~9"},
        {"report row", [](const Value& v) { return app::report::ReportRecord::from(v) != nullptr; },
         R"({"content":"路灯坏了","type":2})",
         [](const Value& v) { return app::report::ReportRecord::from(v)->content.value_or(""); }, "路灯坏了"},
    };
    // An empty Value, JSON null, a number, a text and an array holding an object. None of them is
    // an object, so every from() must answer nothing for each of them.
    const Value wrongShapes[] = {Value(), Value::null(), Value(1), Value("text"), json("[{}]")};
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Value& wrong : wrongShapes) EXPECT_FALSE(c.reads(wrong)) << wrong.description();
        const Value entry = json(c.entry);
        // ASSERT ends the whole test, not only this case. firstField dereferences what from()
        // answers, so it must not run after a failed read.
        ASSERT_TRUE(c.reads(entry));
        EXPECT_EQ(c.firstField(entry), c.expected);
        EXPECT_TRUE(c.reads(json("{}"))) << "an empty object is an entry with no fields";
    }
}

// By default replyText answers for text, numbers and booleans, with true written as "1". With
// TextOnly it answers only for text, so 12 gives nothing. Null, an absent value, objects and
// arrays give nothing in both modes, while an empty text is still an answer.
TEST(ReplyRecordsTest, ReplyTextTakesTextAndNumbersOrTextAlone) {
    using app::core::replyText;
    using app::core::ReplyTextKinds;
    const struct {
        Value value;
        std::optional<std::string> any, textOnly;
    } cases[] = {
        {Value("杭州"), "杭州", "杭州"},           {Value(""), "", ""},
        {Value(12), "12", std::nullopt},           {Value(1.5), "1.5", std::nullopt},
        {Value(true), "1", std::nullopt},          {Value::null(), std::nullopt, std::nullopt},
        {Value(), std::nullopt, std::nullopt},     {json(R"({"a":1})"), std::nullopt, std::nullopt},
        {json("[1]"), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(replyText(c.value), c.any) << c.value.description();
        EXPECT_EQ(replyText(c.value, ReplyTextKinds::TextOnly), c.textOnly) << c.value.description();
    }
}

}  // namespace
