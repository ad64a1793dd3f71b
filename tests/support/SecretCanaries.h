#pragma once
// Canaries for the secrets loopback peers hand out (tokens, passwords, keys): each is a fresh
// text nobody else writes, so a test can prove none of them reached the log. A canary is
// letters and digits only, so percent-escaping leaves it whole; Base64 runs of a line (Basic
// "Authorization" values) are decoded and searched too. Peers add canaries from their server's
// threads while a test reads them.
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/Mutex.h"

namespace tvapp::test {

class SecretCanaries {
public:
    // A new canary naming its kind ("password", "token", "key"), remembered for the checks.
    std::string make(std::string_view kind);
    // A secret whose text a peer must choose itself (a counted token its tests compare), checked
    // like a canary from now on.
    void watch(std::string secret);
    // Every canary that shows in the captured lines, in the order they were made.
    std::vector<std::string> leaksIn(const platform::LogCapture& log) const;

private:
    std::vector<std::string> all() const;

    mutable platform::Mutex lock_;
    std::vector<std::string> canaries_ GUARDED_BY(lock_);
};

// Fails the current test for each canary the log shows.
void expectNoCanaryLeaks(const SecretCanaries& canaries, const platform::LogCapture& log);

}  // namespace tvapp::test
