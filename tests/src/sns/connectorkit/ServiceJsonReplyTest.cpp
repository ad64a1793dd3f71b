// The reply rule over every shape a REST peer answers: the bare words, arrays, dictionaries with
// and without each error entry, and bodies that are not a JSON object or array.
#include "src/sns/connectorkit/ServiceJsonReply.h"

#include <gtest/gtest.h>

namespace {

using platform::Value;
using sns::services::readServiceJsonReply;

// Each row gives a body, the kind of result expected, the error code expected (0 when there is
// none) and whether the body counts as not JSON.
TEST(ServiceJsonReplyTest, EachReplyShapeGivesItsResultAndError) {
    enum class Result { None, Parsed, TrueDictionary };
    // The rows show that a string error_code such as "7" is read as the number 7. A "result" of 0
    // or an "error_reason" keeps the parsed result and still carries code 10000. A body with a
    // leading space, as in " true", is not JSON.
    const struct {
        std::string_view body;
        Result result;
        long errorCode;  // 0: no error
        bool notJson;
    } cases[] = {
        {"true", Result::TrueDictionary, 0, false},
        {"false", Result::None, 10000, false},
        {R"([1,{"a":"b"}])", Result::Parsed, 0, false},
        {R"({"uid":42})", Result::Parsed, 0, false},
        {R"({"error":"invalid_token","error_description":"x"})", Result::None, 10000, false},
        {R"({"error_code":20102,"error_msg":"bad picture"})", Result::None, 20102, false},
        {R"({"error_code":"7"})", Result::None, 7, false},
        // "error" is looked at before "error_code".
        {R"({"error_code":5,"error":"x"})", Result::None, 10000, false},
        {R"({"result":0,"error_msg":"refused"})", Result::Parsed, 10000, false},
        {R"({"error_reason":"later"})", Result::Parsed, 10000, false},
        {"<html>busy</html>", Result::None, 0, true},
        {"42", Result::None, 0, true},
        {"", Result::None, 0, true},
        {" true", Result::None, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.body));
        // The domain and the fallback text come from the caller; only the bare "false" uses the
        // text, as the second test shows.
        const auto reply = readServiceJsonReply(c.body, "someErrDomain", "cannot do that");
        EXPECT_EQ(reply.notJson, c.notJson);
        switch (c.result) {
            case Result::None: EXPECT_TRUE(reply.result.isAbsent()); break;
            case Result::Parsed:
                EXPECT_TRUE(reply.result.present());
                // A Parsed result is exactly the parsed value, not a copy changed by the reader.
                EXPECT_EQ(reply.result, reply.parsed);
                break;
            case Result::TrueDictionary:
                EXPECT_EQ(reply.result, Value(platform::Dictionary::of({{"result", "true"}})));
                break;
        }
        // With no error expected, the error must be null, and the domain and code checks are
        // skipped.
        if (c.errorCode == 0) {
            EXPECT_EQ(reply.error, nullptr);
            continue;
        }
        // ASSERT stops the row here, so a missing error is never dereferenced below.
        ASSERT_NE(reply.error, nullptr);
        EXPECT_EQ(reply.error->domain(), "someErrDomain");
        EXPECT_EQ(reply.error->code(), c.errorCode);
        // A parsed dictionary travels as the error's user info.
        if (reply.parsed.isDictionary()) EXPECT_EQ(Value(reply.error->userInfo()), reply.parsed);
    }
}

// A bare "false" puts the caller's text under "error_msg" in the error's user info, and stores no
// parsed value.
TEST(ServiceJsonReplyTest, FalseCarriesTheCallersTextAndNoParsedValue) {
    const auto reply = readServiceJsonReply("false", "renrenErrDomain", "This operation cann't be completed!");
    ASSERT_NE(reply.error, nullptr);
    EXPECT_EQ(reply.error->userInfo()->get("error_msg"), Value("This operation cann't be completed!"));
    EXPECT_TRUE(reply.parsed.isAbsent());
    // A bare "true" also leaves the parsed value absent, even though its result is a dictionary.
    EXPECT_TRUE(readServiceJsonReply("true", "renrenErrDomain", "").parsed.isAbsent());
}

}  // namespace
