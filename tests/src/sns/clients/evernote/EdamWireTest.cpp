// The note service's calls on the wire, against bytes written by hand from the service's field
// tables: the non-strict binary message header, the arguments, and a note whose unset fields
// are left out. The transport POSTs each message to a loopback server and reads its reply,
// which must carry the versioned header; hostile replies fail the call within the reply's own
// size, and a login is not redirected to where its secrets may not go.
#include <gtest/gtest.h>

#include <thrift/Thrift.h>
#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TTransportException.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Sanitizers.h"
#if TVAPP_ADDRESS_SANITIZER
#include <sanitizer/allocator_interface.h>
#endif

#include "EDAMNoteStore.h"
#include "EDAMUserStore.h"
#include "Edam_constants.h"
#include "platform/network/SystemProxySettings.h"
#include "src/sns/clients/evernote/EvernoteBinaryProtocol.h"
#include "src/sns/clients/evernote/EvernoteHttpTransport.h"
#include "src/sns/clients/evernote/EvernoteReplyTransport.h"
#include "src/sns/connectorkit/ServiceTransportPolicy.h"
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
// A non-strict message header (as the client writes it): name, type, sequence id 0.
std::string header(const std::string& name, int type) {
    return text(name) + be(static_cast<uint64_t>(type), 1) + be(0, 4);
}
// A versioned reply header (as the service answers): version 1, type 2, name, sequence id 0.
std::string replyHeader(const std::string& name) { return be(0x80010002, 4) + text(name) + be(0, 4); }
// A versioned exception header (type 3), as the service answers a call it failed.
std::string exceptionReply(const std::string& name) { return be(0x80010003, 4) + text(name) + be(0, 4); }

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
    void TearDown() override { platform::net::SystemProxySettings::setSourceForTesting({}); }
    std::shared_ptr<apache::thrift::protocol::TProtocol> protocol(const std::string& path) {
        transport = std::make_shared<EvernoteHttpTransport>(server.baseUrl() + path, 5);
        return std::make_shared<EvernoteBinaryProtocol>(transport);
    }

    HttpTestServer server;
    std::shared_ptr<EvernoteHttpTransport> transport;
    std::string replyBody;
    std::mutex mutex;
    std::vector<std::string> bodies, contentTypes;
};

TEST_F(EdamWireTest, CheckVersionSendsTheNonStrictHeaderAndItsArguments) {
    replyBody = replyHeader("checkVersion") + field(2, 0) + std::string(1, '\1') + kStop;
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
    replyBody = replyHeader("createNote") + field(12, 0) + noteBytes + kStop;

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
    edam::EDAMUserStoreClient client(makeEvernoteProtocol(server.baseUrl() + "/edam/user", 0.5));
    EXPECT_THROW(client.checkVersion("DozezaRod EDMA", 1, 16), apache::thrift::transport::TTransportException);
}

TEST_F(EdamWireTest, PasswordsNeverGoOverPlainHttpToAnotherMachine) {
    edam::EDAMUserStoreClient client(makeEvernoteProtocol("http://notes.example.com/edam/user", 5));
    edam::EDAMAuthenticationResult result;
    EXPECT_THROW(client.authenticate(result, "u", "p", "k", "s"), apache::thrift::transport::TTransportException);
}

// What is allocated while a reply is read, from the sanitizer's allocation hooks (absent without
// AddressSanitizer: the checks on the errors stand alone): the largest single allocation on any
// thread, and the most bytes held at once by what the watching thread allocated since it began.
class AllocationWatch {
public:
    AllocationWatch() {
#if TVAPP_ADDRESS_SANITIZER
        static const bool installed = [] {
            return __sanitizer_install_malloc_and_free_hooks(&AllocationWatch::noteAllocation,
                                                             &AllocationWatch::noteRelease) != 0;
        }();
        EXPECT_TRUE(installed);
#endif
        largestBytes().store(0);
        held = 0;
        peakHeld = 0;
        watchingHere = true;
        watching().store(true);
    }
    ~AllocationWatch() {
        watching().store(false);
        watchingHere = false;
    }
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;
    size_t largest() const { return largestBytes().load(); }
    size_t peak() const { return static_cast<size_t>(std::max<int64_t>(peakHeld, 0)); }

private:
    static std::atomic<size_t>& largestBytes() {
        static std::atomic<size_t> value{0};
        return value;
    }
    static std::atomic<bool>& watching() {
        static std::atomic<bool> value{false};
        return value;
    }
    static void noteAllocation(const volatile void*, size_t size) {
        if (!watching().load(std::memory_order_relaxed)) return;
        size_t seen = largestBytes().load(std::memory_order_relaxed);
        while (size > seen && !largestBytes().compare_exchange_weak(seen, size)) {}
        if (!watchingHere) return;
        held += static_cast<int64_t>(size);
        peakHeld = std::max(peakHeld, held);
    }
    static void noteRelease(const volatile void* block) {
#if TVAPP_ADDRESS_SANITIZER
        if (watchingHere) held -= static_cast<int64_t>(__sanitizer_get_allocated_size(block));
#else
        (void)block;
#endif
    }
    // The watching thread's own count: other threads' allocations (the HTTP client's) are not
    // the reader's.
    static thread_local bool watchingHere;
    static thread_local int64_t held, peakHeld;
};
thread_local bool AllocationWatch::watchingHere = false;
thread_local int64_t AllocationWatch::held = 0, AllocationWatch::peakHeld = 0;

enum class EdamCall { CheckVersion, Authenticate, ListNotebooks, CreateNote };

// Reads the reply the protocol's transport holds as the answer to `call`, in this process,
// without the HTTP exchange before it.
void readReply(EdamCall call, const std::shared_ptr<EvernoteBinaryProtocol>& protocol) {
    switch (call) {
        case EdamCall::CheckVersion: (void)edam::EDAMUserStoreClient(protocol).recv_checkVersion(); break;
        case EdamCall::Authenticate: {
            edam::EDAMAuthenticationResult result;
            edam::EDAMUserStoreClient(protocol).recv_authenticate(result);
            break;
        }
        case EdamCall::ListNotebooks: {
            std::vector<edam::EDAMNotebook> notebooks;
            edam::EDAMNoteStoreClient(protocol).recv_listNotebooks(notebooks);
            break;
        }
        case EdamCall::CreateNote: {
            edam::EDAMNote note;
            edam::EDAMNoteStoreClient(protocol).recv_createNote(note);
            break;
        }
    }
}

// Each reply is a few bytes that, read trustingly, reserve up to 2 GB. Every one must fail the
// call with its own clear error, having told Thrift the reply's real size, and nothing read
// from it may reserve more than a small fixed amount.
TEST_F(EdamWireTest, HostileRepliesFailWithinTheirOwnSize) {
    const struct {
        const char* name;
        std::string reply;
        EdamCall call;
        const char* error;
    } cases[] = {
        {"a name of 2^31-1 bytes", std::string("\x80\x01\x00\x02\x7f\xff\xff\xff", 8), EdamCall::CheckVersion,
         "a string of 2147483647"},
        {"a string field of 2^31-1 bytes",
         replyHeader("authenticate") + field(12, 0) + field(11, 2) + be(0x7fffffff, 4), EdamCall::Authenticate,
         "a string of 2147483647"},
        {"40,000,000 notebooks", replyHeader("listNotebooks") + field(15, 0) + be(12, 1) + be(40000000, 4),
         EdamCall::ListNotebooks, "a list of 40000000"},
        {"a map of 2^31-1 entries skipped as an unknown field",
         replyHeader("listNotebooks") + field(13, 9) + be(11, 1) + be(12, 1) + be(0x7fffffff, 4),
         EdamCall::ListNotebooks, "a map of 2147483647"},
        {"an HTML 502 page sent as 200", "<html><body><h1>502 Bad Gateway</h1></body></html>", EdamCall::CheckVersion,
         "not a Thrift message"},
        {"an unversioned header", header("checkVersion", 2) + field(2, 0) + std::string(1, '\1') + kStop,
         EdamCall::CheckVersion, "not a Thrift message"},
        {"a frame cut inside a string", replyHeader("authenticate") + field(12, 0) + field(11, 2) + be(10, 4) + "S=s",
         EdamCall::Authenticate, "a string of 10"},
        {"a frame cut after a field header", replyHeader("checkVersion") + field(2, 0), EdamCall::CheckVersion,
         "No more data to read"},
        {"an unknown type byte", replyHeader("checkVersion") + field(99, 0) + kStop, EdamCall::CheckVersion,
         "unknown type byte 99"},
        {"an unknown element type", replyHeader("listNotebooks") + field(15, 0) + be(99, 1) + be(1, 4),
         EdamCall::ListNotebooks, "unknown type byte 99"},
        {"an unknown message type", be(0x80010063, 4) + text("checkVersion") + be(0, 4), EdamCall::CheckVersion,
         "unknown message type 99"},
        // The library names an exception without a message by its type, loaded as an enum.
        {"an exception of an unknown type", exceptionReply("checkVersion") + field(8, 2) + be(0x00690006, 4) + kStop,
         EdamCall::CheckVersion, "Unknown application exception"},
        {"an exception of a known type", exceptionReply("checkVersion") + field(8, 2) + be(6, 4) + kStop,
         EdamCall::CheckVersion, "Internal error"},
        {"an unknown type inside an exception's unknown struct field",
         exceptionReply("checkVersion") + field(12, 7) + field(8, 2) + be(0x7fff, 4) + kStop + field(8, 2) + be(1, 4) +
             kStop,
         EdamCall::CheckVersion, "Unknown method"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        replyBody = c.reply;
        std::string error;
        const AllocationWatch allocation;
        try {
            switch (c.call) {
                case EdamCall::CheckVersion: {
                    edam::EDAMUserStoreClient client(protocol("/edam/user"));
                    client.checkVersion("DozezaRod EDMA", 1, 16);
                    break;
                }
                case EdamCall::Authenticate: {
                    edam::EDAMUserStoreClient client(protocol("/edam/user"));
                    edam::EDAMAuthenticationResult result;
                    client.authenticate(result, "u", "p", "k", "s");
                    break;
                }
                case EdamCall::ListNotebooks: {
                    edam::EDAMNoteStoreClient client(protocol("/edam/note/s1"));
                    std::vector<edam::EDAMNotebook> notebooks;
                    client.listNotebooks(notebooks, "S=s1:token");
                    break;
                }
                case EdamCall::CreateNote: {
                    edam::EDAMNoteStoreClient client(protocol("/edam/note/s1"));
                    edam::EDAMNote stored;
                    client.createNote(stored, "S=s1:token", edam::EDAMNote());
                    break;
                }
            }
            ADD_FAILURE() << "the reply was taken";
        } catch (const apache::thrift::TException& e) {
            error = e.what();
        }
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        if (error.find("not a Thrift message") == std::string::npos) {
            EXPECT_EQ(transport->knownMessageSize(), static_cast<long>(c.reply.size())) << "the reply's real size";
        }
        EXPECT_LT(allocation.largest(), size_t{16} << 20);
    }
}

// A list reply as large as a service's reply may be: `head` up to the list's count, as many
// `element`s as fit, then `tail`.
std::string replyAtTheCap(const std::string& head, const std::string& element, const std::string& tail) {
    const size_t count = (services::kServiceReplyMaxBytes - head.size() - 4 - tail.size()) / element.size();
    std::string reply = head + be(count, 4);
    reply.reserve(services::kServiceReplyMaxBytes);
    for (size_t i = 0; i < count; ++i) reply += element;
    return reply + tail;
}

// A reply at the size cap may make at most a few times its size in memory, whatever its lists
// hold: one byte on the wire (an empty struct) must not become hundreds in memory. Lists of
// elements that cost far more in memory than on the wire are refused before they are made;
// replies of real content at the cap are read.
TEST_F(EdamWireTest, AReplyAtTheSizeCapCostsAtMostAFewTimesItsSize) {
    const std::string createdNote = replyHeader("createNote") + field(12, 0);
    const std::string guid = "8d4e6b2a-0c1f-4e5a-9b7d-3f2a1c0e9d8b";
    const struct {
        const char* name;
        std::string reply;
        EdamCall call;
        const char* error;  // null: the reply is read
    } cases[] = {
        {"a created note of four million empty resources",
         replyAtTheCap(createdNote + field(15, 13) + be(12, 1), kStop, kStop + kStop), EdamCall::CreateNote,
         "that would take more memory than a reply of 4194304 bytes may make"},
        {"four million empty notebooks",
         replyAtTheCap(replyHeader("listNotebooks") + field(15, 0) + be(12, 1), kStop, kStop), EdamCall::ListNotebooks,
         "that would take more memory"},
        {"a created note of a million empty tag names",
         replyAtTheCap(createdNote + field(15, 15) + be(11, 1), be(0, 4), kStop + kStop), EdamCall::CreateNote,
         "that would take more memory"},
        {"notebooks with their guids",
         replyAtTheCap(replyHeader("listNotebooks") + field(15, 0) + be(12, 1), field(11, 1) + text(guid) + kStop,
                       kStop),
         EdamCall::ListNotebooks, nullptr},
        {"a created note whose picture fills the reply",
         replyAtTheCap(createdNote + field(15, 13) + be(12, 1) + be(1, 4) + field(12, 3) + field(11, 3), "x",
                       kStop + kStop + kStop + kStop + kStop),
         EdamCall::CreateNote, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.reply.size(), services::kServiceReplyMaxBytes);
        ASSERT_GT(c.reply.size(), services::kServiceReplyMaxBytes - 64);
        auto reply = std::make_shared<EvernoteReplyTransport>();
        auto reader = std::make_shared<EvernoteBinaryProtocol>(reply);
        reply->takeReply(c.reply);
        std::string error;
        size_t peak = 0;
        {
            const AllocationWatch allocation;
            try {
                readReply(c.call, reader);
            } catch (const apache::thrift::TException& e) {
                error = e.what();
            }
            peak = allocation.peak();
        }
        if (c.error) EXPECT_NE(error.find(c.error), std::string::npos) << error;
        else EXPECT_EQ(error, "");
        EXPECT_LE(peak, 4 * c.reply.size())
            << "bytes held at once while a reply of " << c.reply.size() << " bytes was read";
    }
}

// A reply's memory allowance is one for all its containers, drawn down by each: a created note
// whose tag lists each fit alone and together take more is refused, though a reply with either
// list alone is read.
TEST_F(EdamWireTest, AReplysContainersShareOneMemoryAllowance) {
    // Empty tag names: 4 bytes on the wire, a std::string each in memory. 50,000 of them fit
    // in what a reply of one such list may make, and in what one of two lists may; the two
    // together take more.
    const std::string emptyNames = be(11, 1) + be(50000, 4) + [] {
        std::string names;
        for (int i = 0; i < 50000; ++i) names += be(0, 4);
        return names;
    }();
    const std::string tagGuids = field(15, 12) + emptyNames;
    const std::string tagNames = field(15, 15) + emptyNames;
    const std::string createdNote = replyHeader("createNote") + field(12, 0);
    const struct {
        const char* name;
        std::string reply;
        const char* error;  // null: the reply is read
    } cases[] = {
        {"tag guids alone", createdNote + tagGuids + kStop + kStop, nullptr},
        {"tag names alone", createdNote + tagNames + kStop + kStop, nullptr},
        {"tag guids and tag names", createdNote + tagGuids + tagNames + kStop + kStop,
         "a list of 50000 that would take more memory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = std::make_shared<EvernoteReplyTransport>();
        auto reader = std::make_shared<EvernoteBinaryProtocol>(reply);
        reply->takeReply(c.reply);
        std::string error;
        try {
            readReply(EdamCall::CreateNote, reader);
        } catch (const apache::thrift::TException& e) {
            error = e.what();
        }
        if (c.error) EXPECT_NE(error.find(c.error), std::string::npos) << error;
        else EXPECT_EQ(error, "");
    }
}

// A reply that declares a negative length or count fails the call as such, before anything is
// reserved for it, and the client reads its next reply as if nothing had happened.
TEST_F(EdamWireTest, NegativeSizesFailTheCallAndTheNextReplyIsRead) {
    const std::string notebooks = replyHeader("listNotebooks");
    const struct {
        const char* name;
        std::string reply;
        EdamCall call;
        const char* error;
    } cases[] = {
        {"a name of length -1", be(0x80010002, 4) + be(0xffffffff, 4), EdamCall::CheckVersion, "a string of negative"},
        {"a token of length -2^31", replyHeader("authenticate") + field(12, 0) + field(11, 2) + be(0x80000000, 4),
         EdamCall::Authenticate, "a string of negative"},
        {"-1 notebooks", notebooks + field(15, 0) + be(12, 1) + be(0xffffffff, 4), EdamCall::ListNotebooks,
         "a list of negative"},
        {"-2^31 tag names in a created note",
         replyHeader("createNote") + field(12, 0) + field(15, 15) + be(11, 1) + be(0x80000000, 4), EdamCall::CreateNote,
         "a list of negative"},
        {"a skipped list of -1", notebooks + field(15, 9) + be(8, 1) + be(0xffffffff, 4), EdamCall::ListNotebooks,
         "a list of negative"},
        {"a skipped set of -1", notebooks + field(14, 9) + be(8, 1) + be(0xffffffff, 4), EdamCall::ListNotebooks,
         "a set of negative"},
        {"a skipped map of -2^31", notebooks + field(13, 9) + be(11, 1) + be(8, 1) + be(0x80000000, 4),
         EdamCall::ListNotebooks, "a map of negative"},
        {"a skipped string of -1", notebooks + field(11, 9) + be(0xffffffff, 4), EdamCall::ListNotebooks,
         "a string of negative"},
    };
    const std::string goodNotebooks =
        notebooks + field(15, 0) + be(12, 1) + be(1, 4) + field(11, 1) + text("nb-1") + kStop + kStop;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = std::make_shared<EvernoteReplyTransport>();
        auto reader = std::make_shared<EvernoteBinaryProtocol>(reply);
        {
            const AllocationWatch allocation;
            try {
                reply->takeReply(c.reply);
                readReply(c.call, reader);
                ADD_FAILURE() << "the reply was taken";
            } catch (const apache::thrift::TException& e) {
                const auto* refusal = dynamic_cast<const apache::thrift::protocol::TProtocolException*>(&e);
                EXPECT_TRUE(refusal &&
                            refusal->getType() == apache::thrift::protocol::TProtocolException::NEGATIVE_SIZE)
                    << e.what();
                EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
            }
            EXPECT_LT(allocation.largest(), size_t{1} << 20);
        }
        std::vector<edam::EDAMNotebook> read;
        reply->takeReply(goodNotebooks);
        EXPECT_NO_THROW(edam::EDAMNoteStoreClient(reader).recv_listNotebooks(read));
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].guid, "nb-1");
    }
}

// A redirect of the login: its body (password and consumer secret) may follow one only where it
// could be sent directly. The other host is reached through a proxy played by a loopback
// server, which sees whatever would leave for it.
TEST_F(EdamWireTest, TheLoginFollowsNoRedirectWhereItsSecretsMayNotGo) {
    HttpTestServer outside;
    platform::net::SystemProxySettings::setSourceForTesting(
        {.lookup = [proxy = outside.baseUrl()](const std::string& name) -> std::optional<std::string> {
            if (name == "http_proxy") return proxy;
            if (name == "no_proxy") return std::string("127.0.0.1");
            return std::nullopt;
        }});
    const std::string password = "pw-7f3a9c", secret = "cs-51e0b2";
    const std::string loggedIn = replyHeader("authenticate") + field(12, 0) + field(11, 2) + text("S=s1:token") +
                                 field(12, 4) + field(11, 14) + text("s1") + kStop + kStop + kStop;
    const struct {
        const char* name;
        int status;
        std::string location;
        bool loggedIn;
    } cases[] = {
        {"307 to another host", 307, "http://notes-elsewhere.example/edam/user", false},
        {"308 to another host", 308, "http://notes-elsewhere.example/edam/user", false},
        {"307 on the same origin", 307, "/edam/user-moved", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearLog();
        outside.clearLog();
        server.setHandler([&](const TestRequest& request) {
            if (request.path() == "/edam/user-moved") return TestResponse::text(loggedIn, 200, "application/x-thrift");
            return TestResponse::text("", c.status).header("Location", c.location);
        });
        edam::EDAMUserStoreClient client(protocol("/edam/user"));
        edam::EDAMAuthenticationResult result;
        if (c.loggedIn) {
            client.authenticate(result, "u", password, "k", secret);
            EXPECT_EQ(result.authenticationToken, "S=s1:token");
            const auto requests = server.requests();
            ASSERT_EQ(requests.size(), 2u);
            EXPECT_EQ(requests[1].path(), "/edam/user-moved");
            EXPECT_EQ(requests[1].body, requests[0].body) << "the body follows a 307 on its own origin";
        } else {
            EXPECT_THROW(client.authenticate(result, "u", password, "k", secret),
                         apache::thrift::transport::TTransportException);
        }
        for (const auto& request : outside.requests()) {
            EXPECT_EQ(request.body.find(password), std::string::npos) << request.target;
            EXPECT_EQ(request.body.find(secret), std::string::npos) << request.target;
        }
        EXPECT_EQ(outside.requestCount(), 0u);
    }
}

}  // namespace
}  // namespace sns::clients::evernote
