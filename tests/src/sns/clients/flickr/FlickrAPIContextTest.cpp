// The photo service client's pure parts: legacy and OAuth signing against known vectors, the
// authorisation and photo addresses, the XML mapping of answers and the reply parser.
#include <gtest/gtest.h>

#include <string>

#include "platform/crypto/Uuid.h"
#include "src/sns/clients/flickr/FlickrAPIContext.h"
#include "src/sns/clients/flickr/FlickrUtilities.h"
#include "src/sns/clients/flickr/FlickrXMLMapper.h"
#include "tests/support/VirtualClock.h"

namespace sns::clients::flickr {
namespace {

using platform::Value;

// The legacy signature is an MD5 hex digest of the secret followed by every argument name and its
// value, with the names taken in sorted order. The context adds api_key itself, so "method" sorts
// after it.
TEST(FlickrAPIContextTest, LegacySigningSortsNamesAndSignsTheSecretFirst) {
    auto context = FlickrAPIContext::create("KEY", "SECRET");
    const FlickrArgumentPairs pairs =
        context->signedArgumentComponentsFromArguments({{"method", "flickr.test.echo"}}, true);
    // The pairs come back sorted by name, with api_sig appended last. The digest is a fixed vector
    // and is not recomputed here.
    EXPECT_EQ(pairs, (FlickrArgumentPairs{{"api_key", "KEY"},
                                          {"method", "flickr.test.echo"},
                                          {"api_sig", "ea57827470b6be6076dace112f8f9a38"}}));

    // Once set, the auth token joins the signed arguments as auth_token, which sorts between
    // api_key and title.
    context->setAuthToken("TOK");
    const std::string query = context->signedQueryFromArguments({{"title", "a&b c"}});
    // Everything before "&api_sig=" is the escaped query in name order: "a&b c" becomes a%26b%20c.
    EXPECT_EQ(query.substr(0, query.find("&api_sig=")), "api_key=KEY&auth_token=TOK&title=a%26b%20c")
        << "values escaped, \"&\" included";
    // The +9 skips the nine characters of "&api_sig=". The digest input uses the raw value "a&b
    // c", so escaping changes only the query and never what is signed.
    EXPECT_EQ(query.substr(query.find("&api_sig=") + 9), FlickrMD5HexString("SECRETapi_keyKEYauth_tokenTOKtitlea&b c"))
        << "the signature covers the values as they are";
}

TEST(FlickrAPIContextTest, AddressesOfTheLoginPageAndPhotos) {
    auto context = FlickrAPIContext::create("KEY", "SECRET");
    // The auth endpoint points at a local host name, so the expected login address can be built in
    // full.
    context->setAuthEndpoint("https://flickr.localhost/services/auth/");
    // With no frob dictionary only api_key and perms are signed, which gives the digest input
    // SECRETapi_keyKEYpermswrite.
    const std::string login = context->loginURLFromFrobDictionary(nullptr, "write");
    EXPECT_EQ(login, "https://flickr.localhost/services/auth/?api_key=KEY&perms=write&api_sig=" +
                         FlickrMD5HexString("SECRETapi_keyKEYpermswrite"));
    // The frob comes in the shape the XML mapper produces: an element dictionary whose text sits
    // under "_text".
    const auto frob = platform::Dictionary::of({{"frob", Value(platform::Dictionary::of({{"_text", Value("F-1")}}))}});
    // The frob's text becomes one more sorted argument, so it lands between api_key and perms.
    EXPECT_NE(context->loginURLFromFrobDictionary(frob, "write").find("&frob=F-1&perms=write&"), std::string::npos);
    // The OAuth authorisation address carries only the request token and perms, with no signature.
    EXPECT_EQ(context->userAuthorizationURLWithRequestToken("RT", "write"),
              "https://www.flickr.com/services/oauth/authorize?oauth_token=RT&perms=write");

    // A photo record as the service's answers give it. farm is a number and the other fields are
    // strings.
    const auto photo = platform::Dictionary::of({{"farm", Value(3)},
                                                 {"id", Value("77")},
                                                 {"secret", Value("ab")},
                                                 {"server", Value("12")},
                                                 {"owner", Value("u@N1")}});
    // The source address is built from farm, server, id and secret, with the size suffix after a
    // final underscore.
    EXPECT_EQ(context->photoSourceURLFromDictionary(photo, "m"), "http://farm3.static.flickr.com/12/77_ab_m.jpg");
    // An empty size drops both the suffix and its underscore.
    EXPECT_EQ(context->photoSourceURLFromDictionary(photo, ""), "http://farm3.static.flickr.com/12/77_ab.jpg");
    // The page address uses owner and id. The "@" in the owner is left as it is.
    EXPECT_EQ(context->photoWebPageURLFromDictionary(photo), "https://www.flickr.com/photos/u@N1/77");
}

TEST(FlickrAPIContextTest, OAuthSigningMatchesAnIndependentVector) {
    // The virtual clock fixes oauth_timestamp, so the signature can be repeated.
    tvapp::test::VirtualClock clock;  // 1700000000
    // A fixed UUID generator makes the nonce predictable. The expected nonce is the generator's
    // text up to its first hyphen.
    platform::crypto::Uuid::setGenerator([] { return std::string("0A1B2C3D-0000-4000-8000-000000000000"); });
    auto context = FlickrAPIContext::create("KEY", "SECRET");
    context->setOAuthToken("TOKEN");
    context->setOAuthTokenSecret("TOKSECRET");
    const FlickrArguments signedArguments = context->signedOAuthHTTPQueryArguments(
        {{"method", "flickr.test.echo"}, {"name", "a b&c~"}}, "https://api.flickr.localhost/services/rest/", "GET");
    // The generator is cleared right after signing, so nothing else in the run sees the fixed
    // UUID.
    platform::crypto::Uuid::setGenerator(nullptr);
    EXPECT_EQ(signedArguments.at("oauth_nonce"), "0A1B2C3D");
    EXPECT_EQ(signedArguments.at("oauth_token"), "TOKEN");
    // The signature is base64 and appears unescaped in the returned arguments, "+" and "="
    // included. Escaping happens only when a query is built from them.
    EXPECT_EQ(signedArguments.at("oauth_signature"), "Y6ux83iNhtnjtvoPo+dDHvvUaO0=");
    // OAuth escaping turns space into %20 and "&" into %26, and it escapes "~" as %7E as well.
    EXPECT_EQ(FlickrOAuthQuery({{"name", "a b&c~"}}), "name=a%20b%26c%7E");
}

TEST(FlickrXMLMapperTest, MapsAnswersAndRefusesWhatItCannotMap) {
    const struct {
        const char* name;
        const char* xml;
        const char* path;  // "a.b.0.c": names and array indexes; "" expects no result
        const char* text;  // the element's "_text" or attribute's value
    } cases[] = {
        {"one group in groups is an array", R"(<rsp stat="ok"><groups><group nsid="1" name="G"/></groups></rsp>)",
         "rsp.groups.group.0.name", "G"},
        {"a repeated child becomes an array", R"(<rsp stat="ok"><photo id="1"/><photo id="2"/></rsp>)",
         "rsp.photo.1.id", "2"},
        {"text pieces join", "<rsp><token>ab&amp;cd<![CDATA[<ef>]]></token></rsp>", "rsp.token._text", "ab&cd<ef>"},
        {"attributes are texts", R"(<rsp stat="fail"><err code="98" msg="Invalid auth token"/></rsp>)", "rsp.err.code",
         "98"},
        {"an attribute and a child of one name", R"(<rsp><auth user="x"><user username="u"/></auth></rsp>)", "", ""},
        {"a document type is refused", "<!DOCTYPE rsp [<!ENTITY e \"x\">]><rsp>&e;</rsp>", "", ""},
        {"not XML", "{\"stat\":\"ok\"}", "", ""},
    };
    // Each case is mapped on its own. A non-empty path is then walked from the root to the value
    // it names.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::DictRef mapped = FlickrXMLMapper::dictionaryMappedFromXMLData(c.xml);
        // An empty path marks XML the mapper must refuse, which means it returns null.
        if (!*c.path) {
            EXPECT_EQ(mapped, nullptr);
            continue;
        }
        // ASSERT ends the whole test, not just this case, if a case that should map yields null.
        ASSERT_TRUE(mapped);
        // at starts as the root dictionary, and each path step replaces it with the child it
        // names.
        Value at(mapped);
        std::string path = c.path;
        // The loop runs while start <= size so that the last segment, which has no dot after it,
        // is read. Then start becomes size+1 and the loop stops. "rsp.photo.1.id" gives the steps
        // rsp, photo, 1 and id.
        for (size_t start = 0; start <= path.size();) {
            // find gives npos when no dot is left, and min clamps that to the path's end.
            const size_t end = std::min(path.find('.', start), path.size());
            const std::string step = path.substr(start, end - start);
            // A step that starts with a digit indexes an array, and any other step looks up a
            // name. The cast keeps isdigit away from negative char values.
            at = std::isdigit(static_cast<unsigned char>(step[0])) ? at[std::stoi(step)] : at[step];
            start = end + 1;
        }
        // A value that is not a string is compared through its description.
        EXPECT_EQ(at.isString() ? at.str() : at.description(), c.text);
    }
}

// A reply body is read as a query only if every piece is a single name=value pair. Values are
// percent-decoded, so %2B%3D becomes "+=".
TEST(FlickrUtilitiesTest, ParsedQueryDictionaryTakesOnlyWholePairs) {
    const struct {
        const char* text;
        bool read;
        const char* secret;
    } cases[] = {
        {"oauth_token=t&oauth_token_secret=s%2Bx%3D", true, "s+x="},
        {"", false, ""},
        {"oauth_token=t&broken", false, ""},
        {"a=b=c", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = FlickrParsedQueryDictionary(c.text);
        // has_value must match the case. An empty text, a piece with no "=" and a piece with two
        // "=" each reject the whole reply.
        ASSERT_EQ(parsed.has_value(), c.read);
        if (c.read) {
            // The result is a dictionary reference inside the optional, which is why it is
            // dereferenced twice.
            EXPECT_EQ((**parsed)["oauth_token_secret"].str(), c.secret);
        }
    }
    // A fixed HMAC-SHA1 vector checks the key and message order and the base64 output.
    EXPECT_EQ(FlickrHMACSHA1Base64("key", "The quick brown fox jumps over the lazy dog"),
              "3nybhbi3iqa8ino29wqQcBydtNk=");
    // The form escapes names as well as values. A space becomes %20 rather than "+", and "+" and
    // "=" are escaped as %2B and %3D.
    EXPECT_EQ(FlickrWWWURLEncodedForm(platform::Dictionary::of({{"a b", Value("1&2=3+")}, {"c", Value("d")}})),
              "a%20b=1%262%3D3%2B&c=d");
}

}  // namespace
}  // namespace sns::clients::flickr
