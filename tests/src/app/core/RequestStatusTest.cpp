/*
 * Builds a RequestStatus from each parsed backend reply in a table and checks its success flag,
 * its status number and its optional message.
 */
#include "src/app/core/RequestStatus.h"

#include <gtest/gtest.h>

#include "src/common/json/JSONDeserializing.h"

namespace {

using app::core::RequestStatus;
using common::json::deserializing::objectFromJSONString;

struct StatusCase {
    const char* reply;  // JSON text as the backend sends it
    bool success;
    int status;
    const char* msg;  // nullptr: none
};

TEST(RequestStatusTest, ReadsStatusAndMessageOfAReply) {
    // Status 1 means success whether it is sent as a number, as text, as true or as text that
    // starts with "1" ("1abc"). Other numbers, null, a missing status, a non-object reply and
    // unparseable text are all failures, with status 0 unless a number was given. A numeric msg is
    // read as text, and an object msg as none.
    const StatusCase cases[] = {
        {R"({"status":1,"msg":"ok"})", true, 1, "ok"},
        {R"({"status":"1","msg":"text one"})", true, 1, "text one"},
        {R"({"status":true})", true, 1, nullptr},
        {R"({"status":"1abc"})", true, 1, nullptr},
        {R"({"status":0,"msg":"refused"})", false, 0, "refused"},
        {R"({"status":2})", false, 2, nullptr},
        {R"({"status":null,"msg":null})", false, 0, nullptr},
        {R"({"msg":"no status"})", false, 0, "no status"},
        {R"({"status":1,"msg":404})", true, 1, "404"},
        {R"({"status":1,"msg":{"nested":1}})", true, 1, nullptr},
        {R"([1])", false, 0, nullptr},
        {R"(not json)", false, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        const RequestStatus status(objectFromJSONString(c.reply));
        EXPECT_EQ(status.isSuccess(), c.success);
        EXPECT_EQ(status.status(), c.status);
        if (c.msg) {
            ASSERT_TRUE(status.msg().has_value());
            EXPECT_EQ(*status.msg(), c.msg);
        } else {
            EXPECT_FALSE(status.msg().has_value());
        }
    }
}

}  // namespace
