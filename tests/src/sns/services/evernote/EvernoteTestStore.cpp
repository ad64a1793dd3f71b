/*
 * Runs two Thrift servers on loopback ports the system picks: one answers the user store calls and
 * one the note store calls. Both share one State that the test scripts and reads. The constructor
 * copies the credentials into State before starting either server, and each Server blocks until
 * its socket listens, then reads back its port for the URL methods. Handlers record every client
 * name, consumer key and token, and each accepted note, under State's lock, and answer from the
 * current Script, so setScript takes effect on the next call. The accessors return copies taken
 * under the same lock, so a test can read them while server threads still write.
 */
#include "tests/src/sns/services/evernote/EvernoteTestStore.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/server/TThreadedServer.h>
#include <thrift/transport/THttpServer.h>
#include <thrift/transport/TServerSocket.h>

#include <condition_variable>
#include <mutex>

namespace sns::services::evernote::test {

namespace edam = clients::evernote::edam;
using apache::thrift::protocol::TBinaryProtocolFactory;
using apache::thrift::server::TThreadedServer;
using apache::thrift::transport::THttpServerTransportFactory;
using apache::thrift::transport::TServerSocket;

// Shared through shared_ptr by the test side and both handlers. The recorded lists and the script
// are touched only under lock, while the credential strings are written once in the constructor,
// before the servers start, and read unlocked afterwards.
struct EvernoteTestStore::State {
    // Mutable so the const accessors can lock it.
    mutable platform::Mutex lock;
    Script script GUARDED_BY(lock);
    std::vector<Version> versions GUARDED_BY(lock);
    std::vector<std::string> consumerKeys GUARDED_BY(lock);
    std::vector<std::string> tokens GUARDED_BY(lock);
    std::vector<edam::EDAMNote> notes GUARDED_BY(lock);
    std::string user, password, consumerKey, consumerSecret, token, shard;
};

namespace {

class EvernoteTestUserStore final : public edam::EDAMUserStoreIf {
public:
    explicit EvernoteTestUserStore(std::shared_ptr<EvernoteTestStore::State> state) : state_(std::move(state)) {}
    // Records the call even when it is refused; the answer is the script's flag alone, whatever
    // name or numbers arrive.
    bool checkVersion(const std::string& clientName, int16_t major, int16_t minor) override {
        const platform::MutexLock lock(state_->lock);
        state_->versions.push_back({clientName, major, minor});
        return state_->script.versionAccepted;
    }
    void authenticate(edam::EDAMAuthenticationResult& result, const std::string& username, const std::string& password,
                      const std::string& consumerKey, const std::string& consumerSecret) override {
        const platform::MutexLock lock(state_->lock);
        // Recorded before the credentials are checked, so a refused login still leaves its key;
        // the key itself is never compared.
        state_->consumerKeys.push_back(consumerKey);
        if (username != state_->user || password != state_->password || consumerSecret != state_->consumerSecret) {
            edam::EDAMUserException refusal;
            refusal.__set_errorCode(3);
            // The parameter names the username only when that is wrong; a right user with a wrong
            // password or with a wrong secret both report "password".
            refusal.__set_parameter(username != state_->user ? "username" : "password");
            throw refusal;
        }
        edam::EDAMUser user;
        user.__set_shardId(state_->shard);
        // Success hands out the canary token, which the note store later records on each call, and
        // the shard the note store address is completed with.
        result.__set_authenticationToken(state_->token);
        result.__set_user(user);
        result.__set_currentTime(1700000000000);
    }

private:
    std::shared_ptr<EvernoteTestStore::State> state_;
};

class EvernoteTestNoteStore final : public edam::EDAMNoteStoreIf {
public:
    explicit EvernoteTestNoteStore(std::shared_ptr<EvernoteTestStore::State> state) : state_(std::move(state)) {}
    void listNotebooks(std::vector<edam::EDAMNotebook>& result, const std::string& authenticationToken) override {
        const platform::MutexLock lock(state_->lock);
        // The token is recorded, not checked; the answer is the scripted notebooks, empty unless
        // the test scripted some.
        state_->tokens.push_back(authenticationToken);
        result = state_->script.notebooks;
    }
    void createNote(edam::EDAMNote& result, const std::string& authenticationToken,
                    const edam::EDAMNote& note) override {
        const platform::MutexLock lock(state_->lock);
        state_->tokens.push_back(authenticationToken);
        const EvernoteTestStore::Script script = state_->script;
        // The checks run in a fixed order: a nonzero user error code wins over systemError, which
        // wins over notFound, and a note is stored only when none of them is set.
        if (script.userErrorCode != 0) {
            edam::EDAMUserException refusal;
            refusal.__set_errorCode(script.userErrorCode);
            refusal.__set_parameter("Note.content");
            throw refusal;
        }
        if (script.systemError) throw edam::EDAMSystemException();
        if (script.notFound) {
            edam::EDAMNotFoundException missing;
            missing.__set_identifier("Note.notebookGuid");
            throw missing;
        }
        state_->notes.push_back(note);
        result = note;
        // The guid counts the stored notes, so the first accepted note comes back as "note-1";
        // only the returned copy carries it, while the stored one keeps what the client sent.
        result.__set_guid("note-" + std::to_string(state_->notes.size()));
    }

private:
    std::shared_ptr<EvernoteTestStore::State> state_;
};

// Tells the starting thread the listening socket is up.
class EvernoteTestServerReady final : public apache::thrift::server::TServerEventHandler {
public:
    void preServe() override {
        const std::lock_guard<std::mutex> lock(mutex);
        ready = true;
        changed.notify_all();
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool ready = false;
};

}  // namespace

// Owns one threaded HTTP server on its own thread; construction returns once the server has begun
// serving, and destruction stops and joins it.
struct EvernoteTestStore::Server {
    explicit Server(const std::shared_ptr<apache::thrift::TProcessor>& processor) {
        // Port 0 lets the system pick a free port, which getsockname reads back below.
        socket = std::make_shared<TServerSocket>("127.0.0.1", 0);
        server = std::make_shared<TThreadedServer>(processor, socket, std::make_shared<THttpServerTransportFactory>(),
                                                   std::make_shared<TBinaryProtocolFactory>(0, 0, false, true));
        auto ready = std::make_shared<EvernoteTestServerReady>();
        server->setServerEventHandler(ready);
        // The thread uses this Server's members, so the destructor's stop and join must finish
        // before they are destroyed.
        thread = std::thread([this] { server->serve(); });
        std::unique_lock<std::mutex> lock(ready->mutex);
        // Waits up to ten seconds for preServe, which the server calls once the socket listens, so
        // the port read next is the bound one.
        ready->changed.wait_for(lock, std::chrono::seconds(10), [&] { return ready->ready; });
        sockaddr_in address{};
        socklen_t length = sizeof address;
        getsockname(socket->getSocketFD(), reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~Server() {
        server->stop();
        thread.join();
    }
    std::shared_ptr<TServerSocket> socket;
    std::shared_ptr<TThreadedServer> server;
    std::thread thread;
    int port = 0;
};

// canaries is declared before the credential members, so it is already built when they are made
// from it.
EvernoteTestStore::EvernoteTestStore()
    : password(canaries.make("password")),
      consumerKey(canaries.make("key")),
      consumerSecret(canaries.make("secret")),
      token(canaries.make("token")),
      state_(std::make_shared<State>()) {
    state_->user = user;
    state_->password = password;
    state_->consumerKey = consumerKey;
    state_->consumerSecret = consumerSecret;
    state_->token = token;
    state_->shard = shard;
    // Both servers start only after State holds the credentials, so handler threads never read
    // them unset.
    users_ = std::make_unique<Server>(
        std::make_shared<edam::EDAMUserStoreProcessor>(std::make_shared<EvernoteTestUserStore>(state_)));
    notes_ = std::make_unique<Server>(
        std::make_shared<edam::EDAMNoteStoreProcessor>(std::make_shared<EvernoteTestNoteStore>(state_)));
}

EvernoteTestStore::~EvernoteTestStore() = default;

std::string EvernoteTestStore::userStoreURL() const {
    return "http://127.0.0.1:" + std::to_string(users_->port) + "/edam/user";
}

std::string EvernoteTestStore::noteStoreURLBase() const {
    return "http://127.0.0.1:" + std::to_string(notes_->port) + "/edam/note/";
}

// The new script applies to the next call either server handles.
void EvernoteTestStore::setScript(Script script) {
    const platform::MutexLock lock(state_->lock);
    state_->script = std::move(script);
}

std::vector<EvernoteTestStore::Version> EvernoteTestStore::versionsChecked() const {
    const platform::MutexLock lock(state_->lock);
    return state_->versions;
}

std::vector<std::string> EvernoteTestStore::consumerKeysSeen() const {
    const platform::MutexLock lock(state_->lock);
    return state_->consumerKeys;
}

std::vector<edam::EDAMNote> EvernoteTestStore::notes() const {
    const platform::MutexLock lock(state_->lock);
    return state_->notes;
}

std::vector<std::string> EvernoteTestStore::tokensSeen() const {
    const platform::MutexLock lock(state_->lock);
    return state_->tokens;
}

}  // namespace sns::services::evernote::test
