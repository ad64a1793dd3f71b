// The multipart builder's bytes, golden: a standard form body and a service's own spelling
// (blanks around "=", no closing "--") written exactly as told.
#include "src/sns/services/common/MultipartBodyBuilder.h"

#include <gtest/gtest.h>

namespace {

using sns::services::MultipartBodyBuilder;
using namespace std::string_literals;

// The expected body shows how each part is laid out: "--" and the boundary, then CRLF, then the
// part's header text as given, a blank CRLF line, the data and a closing CRLF. WithDashes ends the
// body with "--boundary--" and CRLF.
TEST(MultipartBodyBuilderTest, WritesAStandardBody) {
    MultipartBodyBuilder builder("0xPtKtFaMjSsUcF");
    EXPECT_EQ(builder.contentType(), "multipart/form-data; boundary=0xPtKtFaMjSsUcF");
    builder.addPart("Content-Disposition: form-data; name=\"pic\"; filename=\"pic\"\r\nContent-Type: image/jpg\r\n",
                    "\xFF\xD8\r\n\0\xFF\xD9"s);
    builder.addPart("Content-Disposition: form-data; name=\"content\"\r\n", "中 text");
    EXPECT_EQ(builder.finish(MultipartBodyBuilder::Closing::WithDashes),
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
}

TEST(MultipartBodyBuilderTest, WritesAServicesOwnSpellingAsTold) {
    MultipartBodyBuilder builder("B");
    builder.addPart("Content-Disposition: form-data; name = \"k\"\r\n", "v");
    builder.addPart("Content-Disposition: form-data; name=\"upload\";filename=no.jpg\r\nContent-Type:image/jpeg\r\n",
                    "");
    EXPECT_EQ(builder.finish(MultipartBodyBuilder::Closing::WithoutDashes),
              "--B\r\nContent-Disposition: form-data; name = \"k\"\r\n\r\nv\r\n"
              "--B\r\nContent-Disposition: form-data; name=\"upload\";filename=no.jpg\r\nContent-Type:image/jpeg\r\n"
              "\r\n\r\n--B\r\n");
    // A second finish writes only the closing line, so the parts already returned by the first
    // finish are not repeated.
    EXPECT_EQ(builder.finish(MultipartBodyBuilder::Closing::WithDashes), "--B--\r\n");
}

}  // namespace
