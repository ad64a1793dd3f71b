// What a reply is to a download into a file, judged from its head alone: the status, the
// request's range and the "Content-Range" it names.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "src/common/http/HttpDownloadReply.h"
#include "src/common/http/HttpRequestError.h"

namespace {

using common::http::HttpDownloadReply;
using Kind = HttpDownloadReply::Kind;

// Maps each Kind to its enumerator's name, so a failed EXPECT_STREQ prints a readable name instead
// of an integer; a value outside the six cases falls through to "?".
const char* kindName(Kind kind) {
    switch (kind) {
        case Kind::Download: return "Download";
        case Kind::Continuation: return "Continuation";
        case Kind::LeftoverWhole: return "LeftoverWhole";
        case Kind::ErrorPage: return "ErrorPage";
        case Kind::NotTheDownload: return "NotTheDownload";
        case Kind::Refused: return "Refused";
    }
    return "?";
}

// One table case: the reply's status and Content-Range, what was asked (a resume offset, or the
// caller's own range), and the expected Kind. The fields after kind have defaults, so most rows
// stop at kind or at partLength.
struct Row {
    const char* name;
    int status;
    std::optional<uint64_t> resumingFrom;  // the kept partial file's size, when resuming
    std::optional<std::string> contentRange;
    Kind kind;
    uint64_t partLength = 0;  // a continuation: the bytes its body must hold
    // Read only when resumingFrom is empty, because the test ORs it with resumingFrom.has_value().
    // A resuming row therefore always counts as having asked for a range.
    bool askedForRange = false;
    const char* says = "";  // a refusal: what its message says
};

// What the refusals say: the header cannot be read, it names another part, or the server
// refused the resume.
constexpr const char* kUnusable = "without a usable Content-Range";
constexpr const char* kNotTheRest = "not all the rest of it";
// Every 416 row resumes from a kept file of 10 bytes, so this substring checks that the refusal
// names the resume offset.
constexpr const char* kResumeRefused = "refused to send the download from byte 10";

// A kept file of 10 bytes of a 20-byte object, unless the row says otherwise.
const Row kRows[] = {
    {"the rest", 206, 10, "bytes 10-19/20", Kind::Continuation, 10},
    {"the unit in capitals", 206, 10, "BYTES 10-19/20", Kind::Continuation, 10},
    {"blanks around", 206, 10, "  bytes   10-19/20 ", Kind::Continuation, 10},
    {"the last byte alone", 206, 19, "bytes 19-19/20", Kind::Continuation, 1},
    {"from the start of an empty kept file", 206, 0, "bytes 0-19/20", Kind::Continuation, 20},
    {"no unit", 206, 10, "10-19/20", Kind::Refused, 0, false, kUnusable},
    {"another unit", 206, 10, "items 10-19/20", Kind::Refused, 0, false, kUnusable},
    {"no blank after the unit", 206, 10, "bytes10-19/20", Kind::Refused, 0, false, kUnusable},
    {"nothing after the unit", 206, 10, "bytes ", Kind::Refused, 0, false, kUnusable},
    {"no Content-Range", 206, 10, std::nullopt, Kind::Refused, 0, false, kUnusable},
    {"first byte past 2^64", 206, 10, "bytes 18446744073709551616-18446744073709551617/18446744073709551618",
     Kind::Refused, 0, false, kUnusable},
    {"last byte past 2^64", 206, 10, "bytes 10-18446744073709551616/18446744073709551617", Kind::Refused, 0, false,
     kUnusable},
    {"length past 2^64", 206, 10, "bytes 10-19/18446744073709551616", Kind::Refused, 0, false, kUnusable},
    {"a negative first byte", 206, 10, "bytes -10-19/20", Kind::Refused, 0, false, kUnusable},
    {"last before first", 206, 10, "bytes 10-9/20", Kind::Refused, 0, false, kUnusable},
    {"last at the length", 206, 10, "bytes 10-20/20", Kind::Refused, 0, false, kUnusable},
    {"last past the length", 206, 10, "bytes 10-25/20", Kind::Refused, 0, false, kUnusable},
    {"two values", 206, 10, "bytes 10-19/20, bytes 10-19/20", Kind::Refused, 0, false, kUnusable},
    {"text after the length", 206, 10, "bytes 10-19/20x", Kind::Refused, 0, false, kUnusable},
    {"no length", 206, 10, "bytes 10-19", Kind::Refused, 0, false, kUnusable},
    {"from another byte", 206, 10, "bytes 5-19/20", Kind::Refused, 0, false, "from byte 5"},
    {"short of the end", 206, 10, "bytes 10-14/20", Kind::Refused, 0, false, kNotTheRest},
    {"length unknown", 206, 10, "bytes 10-19/*", Kind::Refused, 0, false, kNotTheRest},
    {"416: the kept file is the whole", 416, 10, "bytes */10", Kind::LeftoverWhole},
    {"416: the kept file is not the whole", 416, 10, "bytes */20", Kind::Refused, 0, false, kResumeRefused},
    {"416: a length past 2^64", 416, 10, "bytes */18446744073709551626", Kind::Refused, 0, false, kResumeRefused},
    {"416: no length", 416, 10, "bytes */*", Kind::Refused, 0, false, kResumeRefused},
    {"416: no Content-Range", 416, 10, std::nullopt, Kind::Refused, 0, false, kResumeRefused},
    {"resuming: a whole new body", 200, 10, std::nullopt, Kind::Download},
    {"resuming: an error reply", 404, 10, std::nullopt, Kind::NotTheDownload},
    {"fresh: 200", 200, std::nullopt, std::nullopt, Kind::Download},
    {"fresh: an error reply", 404, std::nullopt, std::nullopt, Kind::ErrorPage},
    {"fresh: 416 naming a length", 416, std::nullopt, "bytes */10", Kind::ErrorPage},
    {"fresh: 206 to a request for all of it", 206, std::nullopt, "bytes 10-19/20", Kind::Refused, 0, false,
     "a request for all of it"},
    {"fresh: 206 to the caller's own range", 206, std::nullopt, "bytes 10-19/20", Kind::Download, 0, true},
};

// All rows run in one test. Each row fills a Facts from the head, calls judge once, and checks the
// kind. It checks that an error is present and that its code and message match, and for a
// continuation the part it names. For example, "the rest" keeps 10 bytes, gets "bytes 10-19/20"
// and must yield a part from 10 of length 10 (19 - 10 + 1).
TEST(HttpDownloadReply, JudgesEachReplyFromItsHead) {
    for (const Row& row : kRows) {
        // Puts the row's name, status and header into every failure message from this pass, since
        // the rows share one test. A missing header prints as the placeholder text.
        SCOPED_TRACE(std::string(row.name) + ": " + std::to_string(row.status) + " " +
                     row.contentRange.value_or("(no Content-Range)"));
        HttpDownloadReply::Facts facts;
        facts.status = row.status;
        facts.resumingFrom = row.resumingFrom;
        // A resume always asks for a range, so resumingFrom alone sets the flag. The row flag
        // matters only for the last row: a fresh 206 answering the caller's own Range is a
        // Download, while the same 206 to a request for all of it is refused.
        facts.askedForRange = row.askedForRange || row.resumingFrom.has_value();
        facts.contentRange = row.contentRange;
        const HttpDownloadReply reply = HttpDownloadReply::judge(facts);
        EXPECT_STREQ(kindName(reply.kind()), kindName(row.kind));
        // An error is expected for Refused rows and for no other kind. A fresh 404, for instance,
        // is an ErrorPage with no error attached.
        EXPECT_EQ(reply.error() != nullptr, row.kind == Kind::Refused);
        if (reply.error()) {
            EXPECT_EQ(reply.error()->code(), common::http::ConnectionFailureErrorType);
            // Only a substring of the message is checked, so the wording around it may change.
            EXPECT_NE(reply.error()->localizedDescription().find(row.says), std::string::npos)
                << reply.error()->localizedDescription();
        }
        // Only continuations carry a part, so part() is not checked for the other kinds.
        if (row.kind != Kind::Continuation) continue;
        // Falls back to a default Part, so a missing part fails the comparison instead of reading
        // an empty optional. For "the last byte alone", from is 19 and length is 1.
        EXPECT_EQ(reply.part().value_or(HttpDownloadReply::Part{}).from, *row.resumingFrom);
        EXPECT_EQ(reply.part().value_or(HttpDownloadReply::Part{}).length, row.partLength);
    }
}

// A redirect being followed or a challenge being answered is never the download, whatever
// its status or range; an error reply is the download only by the request's rule.
TEST(HttpDownloadReply, ARedirectOrChallengeIsNeverTheDownload) {
    // Every pairing of a resume or none with each status, 206 and 416 included, carries a
    // well-formed Content-Range. While a redirect or a challenge is pending, each must still be
    // NotTheDownload.
    for (bool resuming : {false, true}) {
        for (int status : {200, 206, 401, 416}) {
            SCOPED_TRACE(std::to_string(status) + (resuming ? ", resuming" : ""));
            HttpDownloadReply::Facts facts;
            facts.status = status;
            facts.contentRange = "bytes 10-19/20";
            if (resuming) facts.resumingFrom = 10;
            facts.askedForRange = resuming;
            facts.redirectPending = true;
            EXPECT_EQ(HttpDownloadReply::judge(facts).kind(), Kind::NotTheDownload);
            // The redirect is cleared before the challenge is set, so each flag is judged on its
            // own.
            facts.redirectPending = false;
            facts.challengePending = true;
            EXPECT_EQ(HttpDownloadReply::judge(facts).kind(), Kind::NotTheDownload);
        }
    }
    // Here the request's rule says an error reply is not the download. A fresh 500 then comes back
    // NotTheDownload and not ErrorPage.
    HttpDownloadReply::Facts page;
    page.status = 500;
    page.errorReplyIsTheDownload = false;
    EXPECT_EQ(HttpDownloadReply::judge(page).kind(), Kind::NotTheDownload);
}

}  // namespace
