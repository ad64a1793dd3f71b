/*
 * Tests platform::Error and Exception. An Error holds a domain, a code and user info that cannot
 * be changed. Its localized description comes from a text NSLocalizedDescription entry, or else
 * from a generic sentence naming the domain and code. Its underlying error is found only when the
 * entry under that key is an Error, and inside Value it compares by content. An Exception holds a
 * name, a reason and optional user info, and is thrown as a std::exception whose what() joins name
 * and reason.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Error.h"
#include "platform/foundation/Exception.h"

using namespace platform;

TEST(Error, LocalizedDescription) {
    // The domain constant's string form is what domain() returns.
    auto plain = Error::make(kPosixErrorDomain, 61);
    EXPECT_EQ(plain->domain(), "NSPOSIXErrorDomain");
    EXPECT_EQ(plain->code(), 61);
    ASSERT_NE(plain->userInfo(), nullptr);
    // Without extra details, user info is an empty dictionary, not null.
    EXPECT_TRUE(plain->userInfo()->empty());
    EXPECT_EQ(plain->localizedDescription(),
              "The operation couldn\u2019t be completed. (NSPOSIXErrorDomain error 61.)");
    EXPECT_EQ(Error::make("X", -1001)->localizedDescription(),
              "The operation couldn\u2019t be completed. (X error -1001.)");

    // A text third argument becomes the description and sets no underlying error.
    auto described = Error::make(kURLErrorDomain, -1001, "The request timed out.");
    EXPECT_EQ(described->localizedDescription(), "The request timed out.");
    EXPECT_EQ(described->underlyingError(), nullptr);

    // A non-text NSLocalizedDescription does not count.
    auto odd = Error::make("D", 1, Dictionary::of({{"NSLocalizedDescription", 5}}));
    EXPECT_EQ(odd->localizedDescription(), "The operation couldn\u2019t be completed. (D error 1.)");
}

TEST(Error, UnderlyingErrorAndUserInfo) {
    auto cause = Error::make(kPosixErrorDomain, 54, "Connection reset by peer");
    // The cause passed fourth is stored in user info under kUnderlyingErrorKey, where both
    // accessors find it.
    auto wrapped = Error::make(kNetworkErrorDomain, 303, "Failed", cause);
    EXPECT_EQ(wrapped->underlyingError(), cause);
    EXPECT_EQ(wrapped->userInfo()->get(kUnderlyingErrorKey).as<Error>(), cause);

    // The error keeps its own frozen user info.
    auto info = Dictionary::of({{"NSLocalizedDescription", "first"}, {"NSUnderlyingError", Value(cause)}});
    auto e = Error::make("D", 2, info);
    info->set("NSLocalizedDescription", "changed");
    EXPECT_EQ(e->localizedDescription(), "first");
    EXPECT_FALSE(e->userInfo()->isMutable());
    EXPECT_EQ(e->underlyingError(), cause);
    // Something else under the underlying key is not an error.
    EXPECT_EQ(Error::make("D", 3, Dictionary::of({{"NSUnderlyingError", "text"}}))->underlyingError(), nullptr);
}

TEST(Error, DescriptionAndEquality) {
    EXPECT_EQ(Error::make("D", 7)->description(),
              "Error Domain=D Code=7 \"The operation couldn\u2019t be completed. (D error 7.)\"");
    // UserInfo appears in the description only when it has entries, which the plain error on the
    // line above lacks.
    EXPECT_EQ(Error::make("D", 7, "Bad thing")->description(),
              "Error Domain=D Code=7 \"Bad thing\" UserInfo={NSLocalizedDescription=Bad thing}");
    EXPECT_EQ(Value(Error::make("D", 7)).description(), Error::make("D", 7)->description());
    EXPECT_EQ(Error::make("D", 7)->className(), "NSError");

    // Two errors made separately compare equal when domain, code and details match; a change in
    // any of them breaks equality.
    EXPECT_EQ(Value(Error::make("D", 1, "x")), Value(Error::make("D", 1, "x")));
    EXPECT_NE(Value(Error::make("D", 1, "x")), Value(Error::make("D", 1, "y")));
    EXPECT_NE(Value(Error::make("D", 1)), Value(Error::make("D", 2)));
    EXPECT_NE(Value(Error::make("D", 1)), Value(Error::make("E", 1)));
}

TEST(Exception, NameReasonUserInfo) {
    Exception e(kRangeException, "*** -[__NSArrayI objectAtIndex:]: index (3) beyond bounds (1)");
    EXPECT_EQ(e.name(), "NSRangeException");
    EXPECT_EQ(e.reason(), "*** -[__NSArrayI objectAtIndex:]: index (3) beyond bounds (1)");
    EXPECT_STREQ(e.what(), "NSRangeException: *** -[__NSArrayI objectAtIndex:]: index (3) beyond bounds (1)");
    // An Exception built without user info answers null, unlike an Error's empty dictionary.
    EXPECT_EQ(e.userInfo(), nullptr);
    auto info = Dictionary::of({{"k", 1}});
    Exception withInfo(kGenericException, "r", info);
    EXPECT_EQ(withInfo.userInfo(), info);
    // Thrown and caught as a standard exception too.
    try {
        throw Exception(kInvalidArgumentException, "bad");
    } catch (const std::exception& caught) {
        EXPECT_STREQ(caught.what(), "NSInvalidArgumentException: bad");
    }
}
