#pragma once
// The made-up microblog data the fixture backend serves twice: as the station's mirror
// (SnsRoutes) and as the provider's own timelines (SinaRoutes). Built in code.
//
//   accounts  three station accounts, each with a user record
//   statuses  kStatusCount statuses, newest first, spread over the accounts: ids are 64-bit
//             numbers counting down from kNewestStatusId (past 2^53, so only an exact reader
//             keeps them), "mid" the id as text, provider dates ("Wed May 01 12:30:00 +0800
//             2013", each 7 minutes before the one above), every third with pictures, every
//             fifth reposting the status below it; the client named in an anchor (double or
//             single quotes), every seventh in plain text
//   comments  kCommentCount per status, newest first, ids counting down
// Picture addresses are the server's own "/pic/weibo-*.png".
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace tools::fixture {

class MicroblogFixtures {
public:
    static constexpr int kStatusCount = 25;
    static constexpr int kCommentCount = 19;
    static constexpr unsigned long long kNewestStatusId = 3456789012345678901ULL;

    // `origin`: the server's "http://127.0.0.1:PORT".
    explicit MicroblogFixtures(std::string origin) : origin_(std::move(origin)) {}

    // {"id", "name"} of each account.
    std::vector<platform::Value> accounts() const;
    // The user record of an account id, or absent.
    platform::Value user(const std::string& accountId) const;
    // The user record of the person who logs in to the provider (id `personId`).
    platform::Value person(const std::string& personId) const;
    // Statuses newest first: of one account (uid) or all, older than maxmid when given.
    std::vector<platform::Value> statuses(const std::optional<std::string>& uid,
                                          const std::optional<std::string>& maxmid) const;
    // The status of that id, or absent.
    platform::Value status(const std::string& id) const;
    // The status's comments newest first, older than maxcid when given (empty for an unknown
    // status).
    std::vector<platform::Value> comments(const std::string& statusId, const std::optional<std::string>& maxcid) const;

    // A provider date "%a %b %d %H:%M:%S +0800 %Y" for the minute offset before the newest.
    static std::string providerDate(int minutesBefore);
    // The first `size` items as an array value: one page of a list.
    static platform::Value page(const std::vector<platform::Value>& all, size_t size);
    // A query or form text; none when the field is missing.
    static std::optional<std::string> textOf(const platform::DictRef& fields, const char* name);

private:
    platform::Value statusAt(int index, bool withRepost) const;
    std::string origin_;
};

}  // namespace tools::fixture
