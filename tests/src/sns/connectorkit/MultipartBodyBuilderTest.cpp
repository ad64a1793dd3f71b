// The multipart builder's bytes, golden: a standard form body and a service's own spelling
// (blanks around "=", no closing "--") written exactly as told; the peers' strict reader takes
// only the first, the tolerant one both.
#include "src/sns/connectorkit/MultipartBodyBuilder.h"

#include <gtest/gtest.h>

#include "tests/support/MultipartParser.h"

namespace {

using sns::services::MultipartBodyBuilder;
using namespace std::string_literals;
using tvapp::test::MultipartReading;
using tvapp::test::parseMultipart;

// The boundary is used exactly as given. Each part is written as "--boundary" CRLF, then its
// headers verbatim, a blank line, its content and a CRLF. WithDashes closes the body with
// "--boundary--" CRLF.
TEST(MultipartBodyBuilderTest, WritesAStandardBody) {
    MultipartBodyBuilder builder("0xPtKtFaMjSsUcF");
    EXPECT_EQ(builder.contentType(), "multipart/form-data; boundary=0xPtKtFaMjSsUcF");
    builder.addPart("Content-Disposition: form-data; name=\"pic\"; filename=\"pic\"\r\nContent-Type: image/jpg\r\n",
                    "\xFF\xD8\r\n\0\xFF\xD9"s);
    builder.addPart("Content-Disposition: form-data; name=\"content\"\r\n", "中 text");
    const std::string body = builder.finish(MultipartBodyBuilder::Closing::WithDashes);
    EXPECT_EQ(body,
              "--0xPtKtFaMjSsUcF\r\n"
              "Content-Disposition: form-data; name=\"pic\"; filename=\"pic\"\r\n"
              "Content-Type: image/jpg\r\n"
              "\r\n"
              "\xFF\xD8\r\n\0\xFF\xD9\r\n"
              "--0xPtKtFaMjSsUcF\r\n"
              "Content-Disposition: form-data; name=\"content\"\r\n"
              "\r\n"
              "中 text\r\n"
              "--0xPtKtFaMjSsUcF--\r\n"s);
    // Both readers must take the standard body and find the same two parts.
    for (const MultipartReading reading : {MultipartReading::Strict, MultipartReading::Tolerant}) {
        const auto parts = parseMultipart(body, "0xPtKtFaMjSsUcF", reading);
        ASSERT_TRUE(parts && parts->size() == 2);
        EXPECT_EQ((*parts)[0].fileName, "pic");
        EXPECT_EQ((*parts)[0].content, "\xFF\xD8\r\n\0\xFF\xD9"s);
        EXPECT_EQ((*parts)[1].content, "中 text");
    }
}

// Headers are written exactly as passed, even with blanks around "=" and an unquoted file name.
// WithoutDashes ends the body with a plain "--B" CRLF. An empty content still gets its own CRLF.
TEST(MultipartBodyBuilderTest, WritesAServicesOwnSpellingAsTold) {
    MultipartBodyBuilder builder("B");
    builder.addPart("Content-Disposition: form-data; name = \"k\"\r\n", "v");
    builder.addPart("Content-Disposition: form-data; name=\"upload\";filename=no.jpg\r\nContent-Type:image/jpeg\r\n",
                    "");
    const std::string body = builder.finish(MultipartBodyBuilder::Closing::WithoutDashes);
    EXPECT_EQ(body,
              "--B\r\nContent-Disposition: form-data; name = \"k\"\r\n\r\nv\r\n"
              "--B\r\nContent-Disposition: form-data; name=\"upload\";filename=no.jpg\r\nContent-Type:image/jpeg\r\n"
              "\r\n\r\n--B\r\n");
    EXPECT_FALSE(parseMultipart(body, "B", MultipartReading::Strict));
    const auto parts = parseMultipart(body, "B", MultipartReading::Tolerant);
    ASSERT_TRUE(parts && parts->size() == 2);
    EXPECT_EQ((*parts)[0].name, "k");
    EXPECT_EQ((*parts)[1].fileName, "no.jpg");
    // After the first finish, a second one writes nothing but the closing line, so finish leaves
    // no parts behind.
    EXPECT_EQ(builder.finish(MultipartBodyBuilder::Closing::WithDashes), "--B--\r\n");
}

}  // namespace
