#pragma once
// A photo service on the peer host "flickr.localhost" over TLS, written from the service's
// public description, for the photo client and sharer tests: the REST methods at
// "/services/rest/" (legacy "api_sig" checked against the shared secret), the photo upload at
// "/services/upload/" (multipart, its fields signed likewise), and the OAuth token legs below
// "/services/oauth/". Answers are the service's "rsp" XML; an unknown or expired token answers
// code 98. Key, secret, token and frob are canaries.
#include <map>
#include <string>
#include <vector>

#include "platform/foundation/Mutex.h"
#include "tests/support/providers/LoopbackPeer.h"

namespace tvapp::test {

class FlickrTestProvider {
    LoopbackPeer peer_{true};  // first: the canaries below come from it

public:
    using Fields = std::map<std::string, std::string>;
    struct Group {
        std::string nsid, name;
    };

    FlickrTestProvider();
    // Stops the server first: its threads call into the fields below.
    ~FlickrTestProvider() { peer_.server().stop(); }
    FlickrTestProvider(const FlickrTestProvider&) = delete;
    FlickrTestProvider& operator=(const FlickrTestProvider&) = delete;

    LoopbackPeer& peer() { return peer_; }
    // "https://flickr.localhost:PORT" + path.
    std::string url(std::string_view path) const { return peer_.url("flickr.localhost", path); }

    const std::string apiKey, sharedSecret, frob, token, userName = "photo-reader";

    // The token stops being valid (code 98) until a new frob exchange.
    void expireToken();
    void setGroups(std::vector<Group> groups);
    // The REST method answers with this service error code (0: normal answers).
    void failMethod(const std::string& method, int code);

    // The fields of each call (REST and upload), as decoded; "photo" holds the upload's bytes.
    std::vector<Fields> calls() const;
    std::vector<Fields> callsOf(const std::string& method) const;
    // Calls whose signature or key did not verify.
    int refused() const;

    // "rsp" answers.
    static TestResponse ok(const std::string& inner);
    static TestResponse fail(int code, const std::string& message);

private:
    TestResponse rest(const TestRequest& request);
    TestResponse upload(const TestRequest& request);
    bool verifies(const Fields& fields) const;
    bool tokenValid(const Fields& fields) const;
    TestResponse method(const Fields& fields);

    mutable platform::Mutex lock_;
    bool tokenExpired_ GUARDED_BY(lock_) = false;
    std::vector<Group> groups_ GUARDED_BY(lock_);
    std::map<std::string, int> failures_ GUARDED_BY(lock_);
    std::vector<Fields> calls_ GUARDED_BY(lock_);
    int refused_ GUARDED_BY(lock_) = 0;
    int nextPhoto_ GUARDED_BY(lock_) = 7001;
};

}  // namespace tvapp::test
