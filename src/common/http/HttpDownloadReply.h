#pragma once
// What a reply is to a download into a file, judged once from its head. Only the download's
// own bytes, or a kept partial file the server confirms whole, ever reach the destination; a
// reply that is not the download leaves the destination and any partial file as they were.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/foundation/Error.h"

namespace common::http {

class HttpDownloadReply {
public:
    enum class Kind {
        // A success: its body, written from the start, replaces the destination (an empty body
        // leaves an empty file).
        Download,
        // A "206" naming the rest of the kept partial file, from its end to the end of the
        // whole: appended to it, then put in place when the body is exactly that part().
        Continuation,
        // A "416" naming the kept partial file's size as the whole: that file is put in place,
        // the reply's body dropped.
        LeftoverWhole,
        // An error reply whose body the request takes as the download (the caller reads the
        // status): put in place when it has bytes; without any, nothing moves.
        ErrorPage,
        // A redirect being followed, a challenge being answered, or an error reply the request
        // keeps to itself: the body stays in memory and nothing moves.
        NotTheDownload,
        // A resume answered with another part than the rest of the kept file, or a part sent
        // to a request that asked for all of it: the body is dropped, nothing moves and the
        // request fails with error().
        Refused,
    };

    // What the judgement reads of the reply and the request.
    struct Facts {
        int status = 0;
        bool redirectPending = false;
        bool challengePending = false;
        // The request's rule for the body of an error reply (HttpRequest::errorReplyIsTheDownload).
        bool errorReplyIsTheDownload = true;
        // Set when the request asked for the rest of a kept partial file: that file's size.
        std::optional<uint64_t> resumingFrom;
        // Whether the request sent "Range" (a resume's, or the caller's own).
        bool askedForRange = false;
        std::optional<std::string> contentRange;
    };

    // The part of the download a continuation's body holds: `length` bytes from byte `from`.
    struct Part {
        uint64_t from = 0;
        uint64_t length = 0;
    };

    static HttpDownloadReply judge(const Facts& facts);

    Kind kind() const { return kind_; }
    // Whether the body goes to the download file (from the start, or appended).
    bool writesFile() const;
    // The refusal's error (code 1); null for the other kinds.
    const platform::ErrorRef& error() const { return error_; }
    // A continuation's part (the kept file's size is `from`); empty for the other kinds.
    std::optional<Part> part() const { return part_; }

private:
    HttpDownloadReply(Kind kind, platform::ErrorRef error = nullptr) : kind_(kind), error_(std::move(error)) {}
    static HttpDownloadReply refused(std::string message);
    static HttpDownloadReply judgeResume(const Facts& facts, uint64_t kept);
    static HttpDownloadReply judgePart(const Facts& facts, uint64_t kept);

    Kind kind_;
    platform::ErrorRef error_;
    std::optional<Part> part_;
};

}  // namespace common::http
