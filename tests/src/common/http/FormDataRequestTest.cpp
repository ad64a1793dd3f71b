// Form bodies as the server receives them: URL-encoded escaping and ordering, exact multipart
// bytes (with a fixed boundary), the switch to multipart, empty forms, hostile part names, and
// a missing file.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/crypto/Uuid.h"
#include "platform/foundation/FileUtil.h"
#include "src/common/http/HttpFormDataRequest.h"
#include "src/common/http/HttpRequestError.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/TestEnvironment.h"

namespace {

using common::http::HttpFormDataRequest;
using common::http::HttpFormDataRequestRef;
using platform::Value;
using platform::net::Charset;
using tvapp::test::HttpTestServer;
using tvapp::test::TestRequest;
using tvapp::test::TestResponse;

// SetUp pins the UUID generator to this value so the multipart boundary is the same on every run.
constexpr const char* kUuid = "11111111-2222-4333-8444-555555555555";
// The boundary the multipart tests expect in headers and bodies is a fixed prefix followed by
// kUuid, so changing kUuid means changing this too.
constexpr const char* kBoundary = "0xPtKtFaMjSsUcF-11111111-2222-4333-8444-555555555555";

class FormDataRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.route("/form", TestResponse::text("ok"));
        // Without this, each request would draw a fresh UUID, and the exact-byte body comparisons
        // could not hold.
        platform::crypto::Uuid::setGenerator([] { return std::string(kUuid); });
    }
    // Restores the default generator so later suites in the same process get real UUIDs again.
    void TearDown() override { platform::crypto::Uuid::setGenerator(nullptr); }

    HttpFormDataRequestRef form() {
        return HttpFormDataRequest::requestWithURL(platform::net::Url::parse(server.url("/form")));
    }
    // Sends the request and answers what the server received.
    TestRequest send(const HttpFormDataRequestRef& r) {
        // The synchronous start returns only after the exchange ends, so the server log already
        // holds this request when it is read below.
        r->startSynchronous();
        EXPECT_EQ(r->error(), nullptr) << (r->error() ? r->error()->localizedDescription() : "");
        auto log = server.requests();
        // Each send must produce exactly one server request. The log is then cleared, so a later
        // send in the same test sees only its own request.
        EXPECT_EQ(log.size(), 1u);
        server.clearLog();
        // On an empty log this returns a default TestRequest, so the caller's expectations fail
        // instead of reading past the end.
        return log.empty() ? TestRequest{} : log.back();
    }
    // Writes raw bytes in binary mode into this test's folder and returns the path. The ofstream
    // temporary is flushed and closed at the end of the statement, before the path is used.
    std::string writeFile(const std::string& name, const std::string& bytes) {
        std::string path = platform::FileUtil::join(dir, name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    HttpTestServer server;
    // Each fixture instance makes its own temporary folder, so files written by one test never
    // meet another's.
    std::string dir = tvapp::test::makeTempDir("form");
};

TEST_F(FormDataRequestTest, EscapesEveryByteButLettersDigitsDashDotAndUnderscore) {
    auto r = form();
    struct Case {
        const char* text;
        const char* escaped;
    };
    // Every byte outside letters, digits, '-', '.' and '_' becomes %XX in upper-case hex, '~'
    // included. A multibyte character escapes byte by byte: 中 is three UTF-8 bytes, so three
    // escapes. Empty stays empty.
    const Case cases[] = {
        {"a b", "a%20b"},
        {"&", "%26"},
        {"=", "%3D"},
        {"/", "%2F"},
        {"~", "%7E"},
        {"中", "%E4%B8%AD"},
        {"AZaz09-._", "AZaz09-._"},
        {":/?#[]@!$ &'()*+,;=\"<>%{}|\\^~`",
         "%3A%2F%3F%23%5B%5D%40%21%24%20%26%27%28%29%2A%2B%2C%3B%3D%22%3C%3E%25%7B%7D%7C%5C%5E%7E%60"},
        {"\n\x7f", "%0A%7F"},
        {"", ""},
    };
    // Streaming c.text into the message names the failing case.
    for (const auto& c : cases) EXPECT_EQ(r->encodeURL(c.text), c.escaped) << c.text;

    // In another encoding, its own bytes; text it cannot hold escapes to nothing.
    r->setStringEncoding(*Charset::named("GBK"));
    // GBK holds 中 as two bytes, so the result has two escapes instead of UTF-8's three.
    EXPECT_EQ(r->encodeURL("中"), "%D6%D0");
    r->setStringEncoding(Charset::isoLatin1());
    EXPECT_EQ(r->encodeURL("é"), "%E9");
    // Latin-1 cannot hold 中, so the whole result is empty, not a partial or replacement escape.
    EXPECT_EQ(r->encodeURL("中"), "");
}

TEST_F(FormDataRequestTest, UrlEncodedFormAtTheServer) {
    auto r = form();
    // A new form request starts as a POST with the URL-encoded format.
    EXPECT_EQ(r->requestMethod(), "POST");
    EXPECT_EQ(r->postFormat(), common::http::URLEncodedPostFormat);
    // The value comes first and the key second, as the body "k%201=a%20b" shows.
    r->addPostValue("a b", "k 1");
    r->addPostValue("&=/~", "x");
    r->addPostValue("中文", "名");
    // Non-text values become text: 42 gives "42", 2.5 gives "2.5" and true gives "1", as the
    // expected body shows.
    r->addPostValue(42, "n");
    r->addPostValue(2.5, "d");
    r->addPostValue(true, "flag");
    r->addPostValue(Value(), "missing");  // empty text, never "(null)"
    // With no key, the entry never reaches the body.
    r->addPostValue("dropped", std::nullopt);

    TestRequest got = send(r);
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    // Pairs are key=value in the order added, joined by '&', with both sides escaped by the rules
    // of the first test.
    const std::string body = "k%201=a%20b&x=%26%3D%2F%7E&%E5%90%8D=%E4%B8%AD%E6%96%87&n=42&d=2.5&flag=1&missing=";
    EXPECT_EQ(got.body, body);
    EXPECT_EQ(got.header("Content-Length"), std::to_string(body.size()));
}

TEST_F(FormDataRequestTest, AddKeepsEveryEntrySetLeavesOneAtTheEnd) {
    auto r = form();
    r->addPostValue("1", "a");
    r->addPostValue("2", "b");
    r->addPostValue("3", "a");
    r->addPostValue("4", "a");
    r->addPostValue("5", "c");
    // Adding never replaces, so all five entries stay, three of them under key "a".
    EXPECT_EQ(r->postData()->count(), 5u);
    r->setPostValue("6", "a");
    // setPostValue removed all three "a" entries and appended one: 5 - 3 + 1 = 3.
    EXPECT_EQ(r->postData()->count(), 3u);
    r->setPostValue("7", "new");
    // The entries that were kept (b=2, c=5) stay where they were; the set "a" and then "new"
    // follow at the end.
    EXPECT_EQ(send(r).body, "b=2&c=5&a=6&new=7");

    auto twice = form();
    twice->addPostValue("1", "k");
    twice->addPostValue("2", "k");
    EXPECT_EQ(send(twice).body, "k=1&k=2");
}

TEST_F(FormDataRequestTest, MultipartBytesAreExact) {
    // The file bytes contain a NUL, so the length 8 is given explicitly; built from the bare
    // literal, the string would stop at the first zero.
    const std::string photo = writeFile("photo.jpg", std::string("\xFF\xD8\x00\x01jpeg", 8));
    auto r = form();
    r->setPostFormat(common::http::MultipartFormDataPostFormat);
    r->addPostValue("hello", "title");
    r->addPostValue("中文", "说明");
    // Data given with no file name or type goes out as filename "file" with
    // application/octet-stream.
    r->addData(std::string("\x00\x01\x02", 3), "blob");
    r->addData("<x/>", std::string("a.xml"), std::string("text/xml"), "doc");
    r->addFile(photo, std::string("p.jpg"), std::string("image/jpeg"), "picture");

    TestRequest got = send(r);
    EXPECT_EQ(got.header("Content-Type"), std::string("multipart/form-data; charset=utf-8; boundary=") + kBoundary);
    const std::string b = kBoundary;
    // Each part opens with "--boundary\r\n", then its headers, a blank line and its bytes. The
    // next delimiter starts with "\r\n", and the body ends "--boundary--\r\n". Parts here follow
    // the order they were added.
    const std::string expected = "--" + b + "\r\n" +
                                 "Content-Disposition: form-data; name=\"title\"\r\n\r\nhello"
                                 "\r\n--" +
                                 b + "\r\n" +
                                 "Content-Disposition: form-data; name=\"说明\"\r\n\r\n中文"
                                 "\r\n--" +
                                 b + "\r\n" +
                                 "Content-Disposition: form-data; name=\"blob\"; filename=\"file\"\r\n"
                                 "Content-Type: application/octet-stream\r\n\r\n" +
                                 std::string("\x00\x01\x02", 3) + "\r\n--" + b + "\r\n" +
                                 "Content-Disposition: form-data; name=\"doc\"; filename=\"a.xml\"\r\n"
                                 "Content-Type: text/xml\r\n\r\n<x/>"
                                 "\r\n--" +
                                 b + "\r\n" +
                                 "Content-Disposition: form-data; name=\"picture\"; filename=\"p.jpg\"\r\n"
                                 "Content-Type: image/jpeg\r\n\r\n" +
                                 std::string("\xFF\xD8\x00\x01jpeg", 8) + "\r\n--" + b + "--\r\n";
    EXPECT_EQ(got.body, expected);
    EXPECT_EQ(got.header("Content-Length"), std::to_string(expected.size()));
}

TEST_F(FormDataRequestTest, ValuesOnlyMultipartBody) {
    auto r = form();
    r->setPostFormat(common::http::MultipartFormDataPostFormat);
    r->addPostValue("a", "k");
    // A value part carries only Content-Disposition with its name: no filename and no Content-Type
    // line.
    EXPECT_EQ(send(r).body, std::string("--") + kBoundary +
                                "\r\nContent-Disposition: form-data; name=\"k\"\r\n\r\na\r\n--" + kBoundary + "--\r\n");
}

TEST_F(FormDataRequestTest, OneDataPartTurnsTheFormMultipart) {
    auto r = form();
    r->addPostValue("v", "k");
    r->addData("x", "f");
    TestRequest got = send(r);
    // Adding a data part made the form multipart, though the format was never set.
    EXPECT_EQ(r->postFormat(), common::http::MultipartFormDataPostFormat);
    EXPECT_EQ(got.header("Content-Type"), std::string("multipart/form-data; charset=utf-8; boundary=") + kBoundary);
    EXPECT_EQ(got.body, std::string("--") + kBoundary +
                            "\r\nContent-Disposition: form-data; name=\"k\"\r\n\r\nv\r\n--" + kBoundary +
                            "\r\nContent-Disposition: form-data; name=\"f\"; filename=\"file\"\r\n"
                            "Content-Type: application/octet-stream\r\n\r\nx\r\n--" +
                            kBoundary + "--\r\n");
}

TEST_F(FormDataRequestTest, FileDefaultsAndSetFileReplacing) {
    const std::string a = writeFile("a.txt", "AAA");
    const std::string b = writeFile("b.png", "BBB");
    auto r = form();
    r->addFile(a, "up");
    r->addFile(a, "other");
    // setFile drops every file part keyed "up" and appends the new one, so "other" moves to index
    // 0.
    r->setFile(b, "up");
    auto parts = r->fileData();
    ASSERT_EQ(parts->count(), 2u);
    EXPECT_EQ(parts->at(0)["key"].str(), "other");
    EXPECT_EQ(parts->at(1)["fileName"].str(), "b.png");
    // With no name or type given, the file name is the path's last component, and the type is
    // whatever mimeTypeForFileAtPath answers for that path.
    EXPECT_EQ(parts->at(1)["contentType"].str(), *HttpFormDataRequest::mimeTypeForFileAtPath(b));
    // A file part stores its path under "data", not the file's bytes; the bytes appear only in the
    // sent body.
    EXPECT_EQ(parts->at(1)["data"].str(), b);

    TestRequest got = send(r);
    EXPECT_NE(got.body.find("name=\"other\"; filename=\"a.txt\"\r\nContent-Type: " +
                            *HttpFormDataRequest::mimeTypeForFileAtPath(a) + "\r\n\r\nAAA\r\n"),
              std::string::npos);
    EXPECT_NE(got.body.find("name=\"up\"; filename=\"b.png\""), std::string::npos);
    EXPECT_NE(got.body.find("BBB"), std::string::npos);

    auto data = form();
    data->addData("1", "d");
    data->setData("2", std::string("two.bin"), std::nullopt, "d");
    ASSERT_EQ(data->fileData()->count(), 1u);
    EXPECT_EQ(data->fileData()->at(0)["fileName"].str(), "two.bin");
    // A data part stores the bytes themselves under "data", unlike a file part.
    EXPECT_EQ(data->fileData()->at(0)["data"].bytes(), "2");
}

TEST_F(FormDataRequestTest, EmptyForms) {
    // Nothing ever added: no form body and no form content type.
    TestRequest nothing = send(form());
    EXPECT_EQ(nothing.method, "POST");
    // With no value list at all, the request still goes out as POST but with no Content-Type and
    // an empty body.
    EXPECT_EQ(nothing.header("Content-Type"), std::nullopt);
    EXPECT_EQ(nothing.body, "");

    // A value list that exists but is empty: the form content type and an empty body.
    auto empty = form();
    // A list that exists but is empty is told apart from no list: it brings the form content type.
    empty->setPostData(platform::Array::make());
    TestRequest got = send(empty);
    EXPECT_EQ(got.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_EQ(got.body, "");
}

TEST_F(FormDataRequestTest, HostileNamesCannotBreakThePartHeaders) {
    auto r = form();
    r->addPostValue("v", "a\"b\r\nX-Evil: 1");
    r->addData("x", std::string("f\".txt\r\n\r\ninjected"), std::string("text/plain"), "k\n");
    TestRequest got = send(r);
    const std::string b = kBoundary;
    // In part headers, a quote, CR or LF in a name or file name is written as %22, %0D or %0A,
    // while other bytes such as ':' and space pass as they are. No header line or closing quote
    // can be injected.
    EXPECT_EQ(got.body, "--" + b + "\r\nContent-Disposition: form-data; name=\"a%22b%0D%0AX-Evil: 1\"\r\n\r\nv\r\n--" +
                            b +
                            "\r\nContent-Disposition: form-data; name=\"k%0A\"; "
                            "filename=\"f%22.txt%0D%0A%0D%0Ainjected\"\r\nContent-Type: text/plain\r\n\r\nx\r\n--" +
                            b + "--\r\n");

    // In the URL-encoded form the same names are plain escapes.
    auto plain = form();
    plain->addPostValue("v", "a\"b\r\n");
    EXPECT_EQ(send(plain).body, "a%22b%0D%0A=v");
}

TEST_F(FormDataRequestTest, TextTheEncodingCannotHoldIsWrittenEmpty) {
    auto r = form();
    r->setStringEncoding(Charset::isoLatin1());
    r->addPostValue("中", "k");
    r->addPostValue("é", "e");
    // In Latin-1, 中 cannot be written, so its value is empty; é is the single byte E9.
    EXPECT_EQ(send(r).body, "k=&e=%E9");

    auto multi = form();
    multi->setStringEncoding(Charset::isoLatin1());
    multi->setPostFormat(common::http::MultipartFormDataPostFormat);
    multi->addPostValue("中", "k");
    multi->addPostValue("é", "e");
    TestRequest got = send(multi);
    // The charset in the header names the form's chosen encoding, not utf-8.
    EXPECT_EQ(got.header("Content-Type"),
              std::string("multipart/form-data; charset=iso-8859-1; boundary=") + kBoundary);
    // The framing around the text stays whole.
    EXPECT_EQ(got.body, std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"k\"\r\n\r\n\r\n--" +
                            kBoundary + "\r\nContent-Disposition: form-data; name=\"e\"\r\n\r\n\xE9\r\n--" + kBoundary +
                            "--\r\n");
}

TEST_F(FormDataRequestTest, MissingFileFailsTheRequestOnceAfterItStarts) {
    // Both an absent file and the folder itself (not a regular file) must fail the same way, with
    // the same message.
    for (const std::string& path : {dir + "/absent.jpg", dir}) {
        auto r = form();
        r->addPostValue("v", "k");
        r->addFile(path, "up");
        // addFile does not check the path.
        ASSERT_EQ(r->fileData()->count(), 1u);  // the part is added all the same
        int failed = 0, finished = 0;
        r->setFailedBlock([&] { ++failed; });
        r->setCompletionBlock([&] { ++finished; });
        tvapp::test::pumpPending();
        // Pumping before start shows that no failure was queued when the part was added.
        EXPECT_EQ(failed, 0) << "reported before the request was started";

        r->startAsynchronous();
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return failed > 0 && r->isFinished(); })) << path;
        // Pumping once more after the wait lets any second failure report run, so the count of
        // exactly one below means something.
        tvapp::test::pumpPending();
        EXPECT_EQ(failed, 1) << path;
        EXPECT_EQ(finished, 0) << path;
        ASSERT_NE(r->error(), nullptr);
        EXPECT_EQ(r->error()->domain(), "HttpRequestErrorDomain");
        // The error is raised while the body is built, and its description names the exact path.
        EXPECT_EQ(r->error()->code(), common::http::InternalErrorWhileBuildingRequestType);
        EXPECT_EQ(r->error()->localizedDescription(), "No file exists at " + path);
    }
    // Neither request reached the server; the failure comes before anything is sent.
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(FormDataRequestTest, CopiesCarryTheFormButNotItsLists) {
    auto r = form();
    r->setStringEncoding(*Charset::named("GBK"));
    r->addPostValue("1", "a");
    r->addData("x", "d");
    // copy() answers the base request type; the cast checks that the copy really is a form
    // request.
    auto c = std::dynamic_pointer_cast<HttpFormDataRequest>(r->copy());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->className(), "HttpFormDataRequest");
    EXPECT_EQ(c->requestMethod(), "POST");
    EXPECT_EQ(c->stringEncoding(), r->stringEncoding());
    EXPECT_EQ(c->postFormat(), r->postFormat());
    EXPECT_EQ(c->postData()->count(), 1u);
    EXPECT_EQ(c->fileData()->count(), 1u);
    c->addPostValue("2", "b");
    // Adding to the copy leaves the original at one entry: the copy's value list is its own.
    EXPECT_EQ(r->postData()->count(), 1u);

    TestRequest got = send(c);
    // The copy keeps the data part, so it is still multipart, and it keeps the GBK encoding, named
    // in lower case in the header.
    EXPECT_EQ(got.header("Content-Type"), std::string("multipart/form-data; charset=gbk; boundary=") + kBoundary);
}

}  // namespace
