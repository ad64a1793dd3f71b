// Percent-encoding and decoding of texts, request parameters read from and written to the
// query or the form body, and tokens read from a reply and kept in the keychain.
#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "src/sns/sharing/oauth/OAuth1Token.h"
#include "src/sns/sharing/oauth/ParameterAdditions.h"
#include "src/sns/sharing/oauth/StringAdditions.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace sns::sharing::oauth;
using platform::Secret;
using platform::net::Url;
using sns::sharing::MutableURLRequest;

// The first call shows that every byte outside letters, digits and "-._~" is escaped, "*!'()+@"
// included, and that a non-ASCII character becomes one escape per UTF-8 byte. Decoding turns "%2b"
// into "+" but leaves a literal "+" as it stands. It yields nullopt for an escape that is not two
// hex digits, and for "%FF", whose byte alone is not valid UTF-8.
TEST(OAuth1Encoding, EncodesAllButTheUnreservedAndDecodesEveryEscape) {
    EXPECT_EQ(URLEncodedString("a b&c=d/é~*!'()+@"), "a%20b%26c%3Dd%2F%C3%A9~%2A%21%27%28%29%2B%40");
    EXPECT_EQ(URLEncodedString("AZaz09-._~%"), "AZaz09-._~%25");
    EXPECT_EQ(URLDecodedString("a%20b+c%C3%A9%2b"), "a b+c\xc3\xa9+");
    EXPECT_EQ(URLDecodedString("%zz"), std::nullopt);
    EXPECT_EQ(URLDecodedString("%FF"), std::nullopt);
}

// Flattens parsed parameters to pairs so EXPECT_EQ can compare them with a literal table. A
// missing result becomes the one marker pair {"(nil)", ""}, which keeps "no parameters" apart from
// an empty list.
std::vector<std::pair<std::string, std::string>> pairsOf(const std::optional<std::vector<OAuth1RequestParameter>>& ps) {
    std::vector<std::pair<std::string, std::string>> out;
    if (!ps) return {{"(nil)", ""}};
    for (const auto& p : *ps) out.emplace_back(p.name(), p.value());
    return out;
}

// Leaving body out sets no body at all, which the "NoBody" case relies on.
std::shared_ptr<MutableURLRequest> request(const char* method, const char* url, std::optional<std::string> body = {}) {
    auto r = MutableURLRequest::requestWithURL(Url::parse(url));
    r->setHTTPMethod(method);
    r->setHTTPBody(std::move(body));
    return r;
}

TEST(OAuth1Parameters, ReadsTheQueryOfGetAndDeleteAndTheBodyOfOtherMethods) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // In "ItemsWithoutValueEmptyOrWithMoreEquals", "a" gets an empty value, the empty item between
    // "&&" is skipped, "b=1=2" keeps only "1", and "=3" gives an empty name. A query or body that
    // is absent, empty or holds non-ASCII bytes gives no list at all.
    struct Case {
        const char* name;
        std::shared_ptr<MutableURLRequest> request;
        Pairs expected;
    } cases[] = {
        {"GetQuery", request("GET", "http://h/p?b=2&a=%C3%A9%20x+y"), {{"b", "2"}, {"a", "\xc3\xa9 x+y"}}},
        {"DeleteQueryNotBody", request("DELETE", "http://h/p?a=1", "b=2"), {{"a", "1"}}},
        {"PostBodyNotQuery", request("POST", "http://h/p?a=1", "b=2"), {{"b", "2"}}},
        {"ItemsWithoutValueEmptyOrWithMoreEquals",
         request("GET", "http://h/p?a&&b=1=2&=3"),
         {{"a", ""}, {"b", "1"}, {"", "3"}}},
        {"UndecodableKeptAsItStands", request("POST", "http://h/p", "a=%zz&%C3=1"), {{"a", "%zz"}, {"%C3", "1"}}},
        {"NoQuery", request("GET", "http://h/p"), {{"(nil)", ""}}},
        {"EmptyQuery", request("GET", "http://h/p?"), {{"(nil)", ""}}},
        {"NoBody", request("PUT", "http://h/p"), {{"(nil)", ""}}},
        {"BodyNotAscii", request("POST", "http://h/p", "a=\xc3\xa9"), {{"(nil)", ""}}},
    };
    // Each case's name is streamed into the failure message, so a mismatch says which row failed.
    for (const Case& c : cases) EXPECT_EQ(pairsOf(parameters(*c.request)), c.expected) << c.name;
}

TEST(OAuth1Parameters, WritesTheQueryOrAFormBody) {
    // Both names and values hold a blank, "&" or a non-ASCII character, so escaping is exercised
    // on each side of "=".
    const std::vector<OAuth1RequestParameter> ps = {OAuth1RequestParameter("a b", "1&2"),
                                                    OAuth1RequestParameter("c", "é")};

    auto get = request("GET", "http://h/p?old=1");
    // For GET the whole old query ("old=1") is replaced and no body is set.
    setParameters(*get, ps);
    EXPECT_EQ(get->URL()->absoluteString(), "http://h/p?a%20b=1%262&c=%C3%A9");
    EXPECT_FALSE(get->HTTPBody());
    // Reading back gives the same pairs, so writing and reading round-trip.
    EXPECT_EQ(pairsOf(parameters(*get)), pairsOf(ps));

    auto post = request("POST", "http://h/p?keep=1");
    // For POST the query stays as it was and the parameters go into a form body instead.
    setParameters(*post, ps);
    EXPECT_EQ(post->URL()->absoluteString(), "http://h/p?keep=1");
    EXPECT_EQ(post->HTTPBody(), "a%20b=1%262&c=%C3%A9");
    // 20 is the byte count of "a%20b=1%262&c=%C3%A9": 5+1+5+1+1+1+6. The lower-case lookup passing
    // shows that header names match without regard to case.
    EXPECT_EQ(post->valueForHTTPHeaderField("content-length"), "20");
    EXPECT_EQ(post->valueForHTTPHeaderField("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(pairsOf(parameters(*post)), pairsOf(ps));
}

TEST(OAuth1Token, ReadsAReplyBody) {
    // "a%20key" decodes to "a key" and "s%26t" to "s&t"; the extra oauth_callback_confirmed field
    // does not disturb the others.
    auto token = OAuth1Token::createWithHTTPResponseBody(
        "oauth_token=a%20key&oauth_token_secret=s%26t&oauth_callback_confirmed=true&oauth_session_handle=h");
    EXPECT_EQ(token->key(), "a key");
    EXPECT_EQ(token->secret()->reveal(), "s&t");
    EXPECT_EQ(token->sessionHandle(), "h");

    auto partial = OAuth1Token::createWithHTTPResponseBody("oauth_token=k");
    EXPECT_EQ(partial->key(), "k");
    // A field missing from the reply stays unset, not empty.
    EXPECT_FALSE(partial->secret());
    EXPECT_FALSE(partial->sessionHandle());

    // A default-constructed token instead holds empty strings in all three, while one built from
    // key and secret has no session handle.
    OAuth1Token empty;
    EXPECT_EQ(empty.key(), "");
    EXPECT_EQ(empty.secret()->reveal(), "");
    EXPECT_EQ(empty.sessionHandle(), "");
    EXPECT_FALSE(OAuth1Token("k", Secret("s")).sessionHandle());
}

// A token field that is no credential (huge, with a NUL, not UTF-8) is not taken from a reply:
// the token then lacks it, so the leg fails as a reply without it does.
TEST(OAuth1Token, AFieldThatIsNoCredentialTextIsNotTaken) {
    // 4096 characters is the longest value taken; one more is refused.
    const std::string atLimit(4096, 'k');
    struct Case {
        const char* name;
        std::string value;  // as written in the reply, escaped
        bool taken;
    } cases[] = {
        {"AtTheLimit", atLimit, true},
        {"OverTheLimit", atLimit + "k", false},
        {"SixtyMegabytes", std::string(size_t{60} * 1024 * 1024, 'k'), false},
        {"WithANul", "to%00ken", false},
        {"Latin1", "caf\xe9", false},
        {"Latin1EscapeKeptAsItStands", "caf%E9", true},
        {"Utf8", "caf%C3%A9", true},
    };
    // Each bad value is tried in all three fields, with "&x=1" after it, so the check is made per
    // field and not just on the whole body.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* field : {"oauth_token", "oauth_token_secret", "oauth_session_handle"}) {
            SCOPED_TRACE(field);
            const auto token = OAuth1Token::createWithHTTPResponseBody(std::string(field) + "=" + c.value + "&x=1");
            // Picks the accessor that matches the field under test.
            const bool taken = std::string_view(field) == "oauth_token"          ? token->key().has_value()
                               : std::string_view(field) == "oauth_token_secret" ? token->secret().has_value()
                                                                                 : token->sessionHandle().has_value();
            EXPECT_EQ(taken, c.taken);
        }
    }
}

// The stored token's two values live in the keychain, nothing in the user defaults.
TEST(OAuth1Token, StoresKeyAndSecretInTheKeychain) {
    tvapp::test::TempAppRoot root;
    // Before anything is stored, no token is found for this provider and app name.
    EXPECT_FALSE(OAuth1Token::createWithUserDefaultsUsingServiceProviderName("Twitter", "app"));
    ASSERT_TRUE(
        OAuth1Token("the-key", Secret("the-secret")).storeInUserDefaultsWithServiceProviderName("Twitter", "app"));

    auto read = OAuth1Token::createWithUserDefaultsUsingServiceProviderName("Twitter", "app");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->key(), "the-key");
    EXPECT_EQ(read->secret()->reveal(), "the-secret");
    // The lookup is keyed by the app name too, so "other" finds nothing.
    EXPECT_FALSE(OAuth1Token::createWithUserDefaultsUsingServiceProviderName("Twitter", "other"));
    // After storing, the user defaults stay empty.
    EXPECT_TRUE(platform::UserDefaults::standardUserDefaults()->dictionaryRepresentation()->empty());
}

}  // namespace
