/*
 * Generates the microblog fixture data in code, with nothing read from disk: each status, comment
 * and user record is computed from an index, so the same index yields the same record on every
 * call. statusIdAt maps a status index to its id, and statusAt builds the record that statuses,
 * status and comments find by scanning indices 0 to kStatusCount - 1. Text ids from requests go
 * through microblogNumber, and an unreadable one acts as no filter or as no match. Picture
 * addresses are built on origin_, the only member.
 */
#include "tools/fixture-backend/MicroblogFixtures.h"

#include <cstdlib>
#include <ctime>

namespace tools::fixture {

using platform::Dictionary;
using platform::Value;

namespace {

// Gap between neighbouring status ids: index 2 has kNewestStatusId - 2000006 =
// 3456789012343678895.
constexpr unsigned long long kStatusIdStep = 1000003;
// Comment ids are kCommentIdBase + statusIndex * 1000 + n, with n from kCommentCount down to 1, so
// the comments of different statuses never share an id.
constexpr unsigned long long kCommentIdBase = 3900000000000000000ULL;
constexpr int kStatusMinutes = 7;
// 2013-05-01 12:30:00 +0800.
constexpr time_t kNewestStatusTime = 1367382600;

struct MicroblogAccount {
    const char* id;
    const char* name;
    const char* description;
};

constexpr MicroblogAccount kMicroblogAccounts[] = {
    {"1904178193", "本台新闻", "本台新闻中心官方微博"},
    {"2803301701", "本台综艺", "本台综艺频道官方微博"},
    {"1642591402", "本台天气", "本台天气预报官方微博"},
};
constexpr int kMicroblogAccountCount = sizeof kMicroblogAccounts / sizeof kMicroblogAccounts[0];

unsigned long long statusIdAt(int index) { return MicroblogFixtures::kNewestStatusId - kStatusIdStep * index; }

// Reads a whole decimal text and gives none for an absent or empty text, or for one with anything
// after the digits. strtoull still accepts leading blanks and a sign, and a number past the range
// comes back as the largest unsigned value.
std::optional<unsigned long long> microblogNumber(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(text->c_str(), &end, 10);
    if (*end != '\0') return std::nullopt;
    return n;
}

// Most statuses name their client in an anchor (some with single quotes); every seventh
// names it in plain text.
std::string sourceLink(int index = 0) {
    // Indices 6, 13 and 20 give plain text, and 4, 11 and 18 give the single-quoted anchor. The
    // default index 0, which comments use, gives the double-quoted anchor.
    if (index % 7 == 6) return "微博 weibo.com";
    if (index % 7 == 4) return "<a href='http://app.weibo.com/' rel='nofollow'>iPhone客户端</a>";
    return "<a href=\"http://weibo.com/\" rel=\"nofollow\">新浪微博</a>";
}

}  // namespace

std::string MicroblogFixtures::providerDate(int minutesBefore) {
    // Shifting by eight hours and reading the fields as UTC gives the wall clock at +0800, which
    // the format then labels with a fixed offset. A negative offset gives a time after the newest
    // status.
    const time_t at = kNewestStatusTime - static_cast<time_t>(minutesBefore) * 60 + static_cast<time_t>(8) * 3600;
    std::tm parts{};
    gmtime_r(&at, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%a %b %d %H:%M:%S +0800 %Y", &parts);
    return text;
}

// Copies the first min(size, all.size()) items, so a size of 0 gives an empty array.
Value MicroblogFixtures::page(const std::vector<Value>& all, size_t size) {
    platform::ArrayRef out = platform::Array::make();
    for (size_t i = 0; i < all.size() && i < size; ++i) out->add(all[i]);
    return Value(out);
}

// A field that is present but holds a number or any other non-text value also gives none.
std::optional<std::string> MicroblogFixtures::textOf(const platform::DictRef& fields, const char* name) {
    const Value v = fields->get(name);
    if (!v.isString()) return std::nullopt;
    return v.str();
}

std::vector<Value> MicroblogFixtures::accounts() const {
    std::vector<Value> out;
    for (const auto& account : kMicroblogAccounts)
        out.emplace_back(Dictionary::of({{"id", account.id}, {"name", account.name}}));
    return out;
}

// An unknown id gives an empty Value. The account's position i drives the avatar name and the
// counts: the second account gets friends_count 121 and followers_count 36000.
Value MicroblogFixtures::user(const std::string& accountId) const {
    for (int i = 0; i < kMicroblogAccountCount; ++i) {
        const MicroblogAccount& a = kMicroblogAccounts[i];
        if (accountId != a.id) continue;
        return Value(Dictionary::of({{"id", std::strtoll(a.id, nullptr, 10)},
                                     {"idstr", a.id},
                                     {"screen_name", a.name},
                                     {"profile_image_url", origin_ + "/pic/weibo-avatar-" + std::to_string(i) + ".png"},
                                     {"friends_count", 120 + i},
                                     {"followers_count", 35000 + 1000 * i},
                                     {"description", a.description},
                                     {"verified_reason", std::string(a.name) + "官方微博"},
                                     {"location", "浙江 杭州"}}));
    }
    return Value();
}

// Answers for any id. A non-numeric id gets a numeric id of 0 from strtoll, while idstr keeps the
// text.
Value MicroblogFixtures::person(const std::string& personId) const {
    return Value(Dictionary::of({{"id", std::strtoll(personId.c_str(), nullptr, 10)},
                                 {"idstr", personId},
                                 {"screen_name", "热心观众"},
                                 {"profile_image_url", origin_ + "/pic/weibo-person.png"},
                                 {"friends_count", 3},
                                 {"followers_count", 12},
                                 {"description", ""},
                                 {"verified_reason", ""},
                                 {"location", "浙江 杭州"}}));
}

Value MicroblogFixtures::statusAt(int index, bool withRepost) const {
    const unsigned long long id = statusIdAt(index);
    // Authors rotate through the accounts, so index 4 belongs to the second account; statuses()
    // filters by uid with the same rule.
    const MicroblogAccount& author = kMicroblogAccounts[index % kMicroblogAccountCount];
    // The text counts up from the oldest status: index 0 is number 25 and index 24 is number 1.
    platform::DictRef status = Dictionary::of(
        {{"id", Value(id)},
         {"mid", std::to_string(id)},
         {"idstr", std::to_string(id)},
         {"text", std::string(author.name) + "的第 " + std::to_string(kStatusCount - index) + " 条微博。"},
         {"created_at", providerDate(index * kStatusMinutes)},
         {"source", sourceLink(index)},
         {"reposts_count", index % 4},
         {"comments_count", kCommentCount},
         {"user", user(author.id)}});
    // Indices 0, 3, 6 and so on carry pictures.
    if (index % 3 == 0) {
        const std::string name = "weibo-" + std::to_string(index);
        status->set("thumbnail_pic", origin_ + "/pic/" + name + "-thumb.png");
        status->set("original_pic", origin_ + "/pic/" + name + "-large.png");
    }
    // Indices 0, 5, 10, 15 and 20 repost the next older status. The inner call passes false, so a
    // repost never nests another.
    if (withRepost && index % 5 == 0 && index + 1 < kStatusCount)
        status->set("retweeted_status", statusAt(index + 1, false));
    return Value(status);
}

std::vector<Value> MicroblogFixtures::statuses(const std::optional<std::string>& uid,
                                               const std::optional<std::string>& maxmid) const {
    // An unreadable maxmid is dropped, which gives the full list instead of an empty page.
    const std::optional<unsigned long long> below = microblogNumber(maxmid);
    std::vector<Value> out;
    for (int i = 0; i < kStatusCount; ++i) {
        if (uid && *uid != kMicroblogAccounts[i % kMicroblogAccountCount].id) continue;
        // Only strictly older statuses remain: passing the id of index 3 starts the page at index
        // 4.
        if (below && statusIdAt(i) >= *below) continue;
        out.push_back(statusAt(i, true));
    }
    return out;
}

Value MicroblogFixtures::status(const std::string& id) const {
    // A non-numeric id leaves the loop unrun and gives an empty Value.
    const std::optional<unsigned long long> wanted = microblogNumber(id);
    for (int i = 0; wanted && i < kStatusCount; ++i)
        if (statusIdAt(i) == *wanted) return statusAt(i, true);
    return Value();
}

std::vector<Value> MicroblogFixtures::comments(const std::string& statusId,
                                               const std::optional<std::string>& maxcid) const {
    const std::optional<unsigned long long> wanted = microblogNumber(statusId);
    const std::optional<unsigned long long> below = microblogNumber(maxcid);
    std::vector<Value> out;
    int index = -1;
    for (int i = 0; wanted && i < kStatusCount; ++i)
        if (statusIdAt(i) == *wanted) index = i;
    if (index < 0) return out;
    for (int c = 0; c < kCommentCount; ++c) {
        // For status index 2 the ids run from 3900000000000002019 down to 3900000000000002001,
        // newest first, matching the loop order.
        const unsigned long long id =
            kCommentIdBase + static_cast<unsigned long long>(index) * 1000 + (kCommentCount - c);
        // The same strict rule as statuses: only ids below maxcid remain.
        if (below && id >= *below) continue;
        // Comment c is dated (kCommentCount - c) minutes after its status. For index 0 that is 19
        // minutes down to 1 minute after the newest status.
        const MicroblogAccount& author = kMicroblogAccounts[(index + c) % kMicroblogAccountCount];
        out.emplace_back(Dictionary::of({{"id", Value(id)},
                                         {"idstr", std::to_string(id)},
                                         {"text", "第 " + std::to_string(kCommentCount - c) + " 条评论。"},
                                         // Newest first, as the ids: the first is the latest.
                                         {"created_at", providerDate(index * kStatusMinutes - (kCommentCount - c))},
                                         {"source", sourceLink()},
                                         {"user", user(author.id)}}));
    }
    return out;
}

}  // namespace tools::fixture
