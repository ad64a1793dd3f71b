// Private-scheme addresses carrying an http address.
#include <gtest/gtest.h>

#include "src/app/core/CacheURL.h"

namespace {

using namespace app::core::cacheurl;
using platform::net::Url;

TEST(CacheURL, LongAddressRoundTrips) {
    std::string address = "http://img.example.cn/tarn/pics/2012/12/图片.jpg?w=640&h=480&sig=";
    while (address.size() < 3000) address += "abcdefghij0123456789";
    auto url = cacheImageURLWithString(address);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "cache-image");
    EXPECT_TRUE(isCacheImageURL(url));
    EXPECT_FALSE(isImageURL(*url));
    EXPECT_EQ(httpURLString(*url), address);
    EXPECT_EQ(url->absoluteString(), cacheImageURLString(address));
    // Web-safe and unpadded: nothing in the host needs escaping.
    EXPECT_EQ(url->encodedHost()->find_first_of("+/="), std::string::npos);
}

TEST(CacheURL, AmpersandEntitiesBecomeAmpersands) {
    auto url = cacheImageURLWithString("http://h/p.jpg?a=1&amp;b=2&amp;amp;c");
    ASSERT_TRUE(url);
    EXPECT_EQ(httpURLString(*url), "http://h/p.jpg?a=1&b=2&amp;c");
}

TEST(CacheURL, SchemesAndChecks) {
    EXPECT_EQ(imageScheme(), "image");
    EXPECT_EQ(videoScheme(), "video");
    auto image = imageURLWithString("http://h/a.jpg");
    auto video = videoURLWithString("http://h/a.mp4");
    ASSERT_TRUE(image && video);
    EXPECT_TRUE(isImageURL(*image));
    EXPECT_FALSE(isVideoURL(*image));
    EXPECT_TRUE(isVideoURL(*video));
    EXPECT_EQ(httpURLString(*video), "http://h/a.mp4");
    EXPECT_FALSE(isCacheImageURL(std::nullopt));
    EXPECT_FALSE(isCacheImageURL(Url::parse("http://cache-image/x")));
    EXPECT_EQ(URLStringWithScheme("x", "http://h"), "x://aHR0cDovL2g");
}

TEST(CacheURL, HostThatIsNotBase64GivesNothing) {
    EXPECT_FALSE(httpURLString(*Url::parse("cache-image://not.base64!")));
    EXPECT_FALSE(httpURLString(*Url::parse("cache-image:no-host")));
}

}  // namespace
