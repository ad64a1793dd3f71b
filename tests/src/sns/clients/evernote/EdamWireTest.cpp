// The note service's calls on the wire, against bytes written by hand from the service's field
// tables: the non-strict binary message header, the arguments, and a note whose unset fields
// are left out. The transport POSTs each message to a loopback server and reads its reply.
#include <gtest/gtest.h>

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TTransportException.h>

#include <cstdint>
#include <memory>
#include <string>

#include "EDAMNoteStore.h"
#include "EDAMUserStore.h"
#include "Edam_constants.h"
#include "src/sns/clients/evernote/EvernoteHttpTransport.h"
#include "tools/httpserver/HttpTestServer.h"

namespace sns::clients::evernote {
namespace {

using tvapp::test::HttpTestServer;
using tvapp::test::TestRequest;
using tvapp::test::TestResponse;

// Big-endian pieces of the binary protocol.
std::string be(uint64_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xff);
    return out;
}
std::string text(const std::string& s) { return be(s.size(), 4) + s; }
std::string field(int type, int id) { return be(static_cast<uint64_t>(type), 1) + be(static_cast<uint64_t>(id), 2); }
const std::string kStop(1, '\0');
// A non-strict message header: name, type, sequence id 0.
std::string header(const std::string& name, int type) {
    return text(name) + be(static_cast<uint64_t>(type), 1) + be(0, 4);
}

class EdamWireTest : public testing::Test {
protected:
    void SetUp() override {
        server.setHandler([this](const TestRequest& request) {
            TestResponse reply = TestResponse::text(replyBody, 200, "application/x-thrift");
            const std::lock_guard<std::mutex> lock(mutex);
            bodies.push_back(request.body);
            contentTypes.push_back(request.header("Content-Type").value_or(""));
            return reply;
        });
    }
    std::shared_ptr<apache::thrift::protocol::TProtocol> protocol(const std::string& path) {
        auto transport = std::make_shared<EvernoteHttpTransport>(server.baseUrl() + path, 5);
        return std::make_shared<apache::thrift::protocol::TBinaryProtocol>(transport, 0, 0, false, false);
    }

    HttpTestServer server;
    std::string replyBody;
    std::mutex mutex;
    std::vector<std::string> bodies, contentTypes;
};

TEST_F(EdamWireTest, CheckVersionSendsTheNonStrictHeaderAndItsArguments) {
    replyBody = header("checkVersion", 2) + field(2, 0) + std::string(1, '\1') + kStop;
    edam::EDAMUserStoreClient client(protocol("/edam/user"));
    EXPECT_TRUE(client.checkVersion("DozezaRod EDMA", edam::g_Edam_constants.EDAM_VERSION_MAJOR,
                                    edam::g_Edam_constants.EDAM_VERSION_MINOR));
    ASSERT_EQ(bodies.size(), 1u);
    const std::string expected = std::string("\x00\x00\x00\x0c", 4) + "checkVersion" +
                                 std::string("\x01\x00\x00\x00\x00", 5) + field(11, 1) + text("DozezaRod EDMA") +
                                 field(6, 2) + be(1, 2) + field(6, 3) + be(16, 2) + kStop;
    EXPECT_EQ(bodies[0], expected);
    EXPECT_EQ(contentTypes[0], "application/x-thrift");
}

TEST_F(EdamWireTest, ANoteCarriesOnlyItsSetFieldsInIdOrder) {
    edam::EDAMNote note;
    note.__set_title("T");
    note.__set_content("<en-note/>");
    note.__set_created(1700000000000);
    edam::EDAMData data;
    data.__set_bodyHash(std::string(16, '\x11'));
    data.__set_size(3);
    data.__set_body("abc");
    edam::EDAMResource resource;
    resource.__set_data(data);
    resource.__set_mime("image/jpeg");
    resource.__set_recognition(data);
    note.__set_resources({resource});
    edam::EDAMNoteAttributes attributes;
    attributes.__set_sourceURL("http://a/");
    note.__set_attributes(attributes);
    note.__set_tagNames({"a", "", "b"});

    const std::string dataBytes =
        field(11, 1) + text(std::string(16, '\x11')) + field(8, 2) + be(3, 4) + field(11, 3) + text("abc") + kStop;
    const std::string noteBytes =
        field(11, 2) + text("T") + field(11, 3) + text("<en-note/>") + field(10, 6) +
        be(1700000000000, 8) +  // no 11: no notebook
        field(15, 13) + be(12, 1) + be(1, 4) +
        (field(12, 3) + dataBytes + field(11, 4) + text("image/jpeg") + field(12, 9) + dataBytes + kStop) +
        field(12, 14) + (field(11, 15) + text("http://a/") + kStop) + field(15, 15) + be(11, 1) + be(3, 4) + text("a") +
        text("") + text("b") + kStop;
    replyBody = header("createNote", 2) + field(12, 0) + noteBytes + kStop;

    edam::EDAMNoteStoreClient client(protocol("/edam/note/s1"));
    edam::EDAMNote stored;
    client.createNote(stored, "S=s1:token", note);
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0],
              header("createNote", 1) + field(11, 1) + text("S=s1:token") + field(12, 2) + noteBytes + kStop);
    EXPECT_EQ(stored.title, "T") << "the reply reads back";
    EXPECT_EQ(stored.tagNames, (std::vector<std::string>{"a", "", "b"}));
}

TEST_F(EdamWireTest, AStoreThatDoesNotAnswerFailsTheCall) {
    server.setHandler([](const TestRequest&) { return TestResponse::withFault(TestResponse::Fault::NoReply); });
    auto transport = std::make_shared<EvernoteHttpTransport>(server.baseUrl() + "/edam/user", 0.5);
    edam::EDAMUserStoreClient client(
        std::make_shared<apache::thrift::protocol::TBinaryProtocol>(transport, 0, 0, false, false));
    EXPECT_THROW(client.checkVersion("DozezaRod EDMA", 1, 16), apache::thrift::transport::TTransportException);
}

TEST_F(EdamWireTest, PasswordsNeverGoOverPlainHttpToAnotherMachine) {
    auto transport = std::make_shared<EvernoteHttpTransport>("http://notes.example.com/edam/user", 5);
    edam::EDAMUserStoreClient client(
        std::make_shared<apache::thrift::protocol::TBinaryProtocol>(transport, 0, 0, false, false));
    edam::EDAMAuthenticationResult result;
    EXPECT_THROW(client.authenticate(result, "u", "p", "k", "s"), apache::thrift::transport::TTransportException);
}

}  // namespace
}  // namespace sns::clients::evernote
