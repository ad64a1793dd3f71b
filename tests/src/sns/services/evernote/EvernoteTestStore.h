#pragma once
// The note service for the note sharer's tests, played by the Thrift library's own HTTP server
// on 127.0.0.1: a user store ("/edam/user": checkVersion, authenticate against one account) and
// a note store ("/edam/note/<shard>": listNotebooks, createNote), each a threaded server over
// the binary protocol, answering with the versioned header as the service does. It keeps what
// it was sent and answers as the test scripts it. Password, key, secret and token are canaries.
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "EDAMNoteStore.h"
#include "EDAMUserStore.h"
#include "platform/foundation/Mutex.h"
#include "tests/support/SecretCanaries.h"

namespace apache::thrift::server {
class TServer;
}

namespace sns::services::evernote::test {

class EvernoteTestStore {
public:
    EvernoteTestStore();
    ~EvernoteTestStore();
    EvernoteTestStore(const EvernoteTestStore&) = delete;
    EvernoteTestStore& operator=(const EvernoteTestStore&) = delete;

    tvapp::test::SecretCanaries canaries;
    const std::string user = "note-reader";
    const std::string password, consumerKey, consumerSecret, token;
    const std::string shard = "s7";

    std::string userStoreURL() const;
    // Ends in "/edam/note/"; the shard follows.
    std::string noteStoreURLBase() const;

    struct Script {
        bool versionAccepted = true;
        std::vector<clients::evernote::edam::EDAMNotebook> notebooks;
        // createNote throws a user exception with this code (0: none), or one of the others.
        int userErrorCode = 0;
        bool systemError = false;
        bool notFound = false;
    };
    void setScript(Script script);

    struct Version {
        std::string clientName;
        int major = 0, minor = 0;
    };
    std::vector<Version> versionsChecked() const;
    std::vector<std::string> consumerKeysSeen() const;
    std::vector<clients::evernote::edam::EDAMNote> notes() const;
    std::vector<std::string> tokensSeen() const;

    struct State;

private:
    std::shared_ptr<State> state_;
    struct Server;
    std::unique_ptr<Server> users_, notes_;
};

}  // namespace sns::services::evernote::test
