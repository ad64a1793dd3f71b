/*
 * Keeps a list of secret texts, made fresh or given by a peer, and checks a captured log for any
 * of them. Each log line is searched as written and also after decoding its longer Base64 runs, so
 * an encoded Basic value still shows its secret. The list is guarded by a mutex; leaksIn works on
 * a copy, so peers may keep adding meanwhile.
 */
#include "tests/support/SecretCanaries.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>

#include "platform/crypto/Digest.h"
#include "platform/crypto/Random.h"
#include "platform/foundation/Check.h"

namespace tvapp::test {

namespace {

constexpr size_t kCanaryRandomBytes = 8;
// Shorter runs are words; a Basic value (a name, ":" and a password) is longer.
constexpr size_t kShortestBase64Run = 12;

// The cast keeps chars above 127 from reaching isalnum as negative values.
bool isBase64Letter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '/'; }

std::string decodedBase64Run(std::string_view run) {
    // Characters past the last whole group of four are dropped; a decode error gives an empty
    // string.
    run.remove_suffix(run.size() % 4);
    std::string out(run.size() / 4 * 3, '\0');
    const int length =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(run.data()), static_cast<int>(run.size()));
    out.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return out;
}

// The line, then what each of its Base64 runs (letters, digits, "+" and "/", with the "="
// padding after them) decodes to, from each of its first four places (a run may have a word
// glued in front, as in "Basic" + value).
std::string searchableText(std::string_view line) {
    std::string text(line);
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && !isBase64Letter(line[at])) ++at;
        const size_t start = at;
        while (at < line.size() && isBase64Letter(line[at])) ++at;
        const size_t letters = at;
        while (at < line.size() && line[at] == '=') ++at;
        if (letters - start < kShortestBase64Run) continue;
        // Decoding from each of four starts realigns a run with a glued prefix: "Basic" adds 5
        // letters, so skipping 1 leaves "asic", which decodes to three junk bytes, and the value
        // after it decodes whole.
        for (size_t skip = 0; skip < 4; ++skip)
            text += "\n" + decodedBase64Run(line.substr(start + skip, at - start - skip));
    }
    return text;
}

}  // namespace

std::string SecretCanaries::make(std::string_view kind) {
    std::string canary =
        "canary" + std::string(kind) + platform::crypto::toHex(platform::crypto::Random::bytes(kCanaryRandomBytes));
    const platform::MutexLock lock(lock_);
    canaries_.push_back(canary);
    return canary;
}

void SecretCanaries::watch(std::string secret) {
    // An empty secret would be found in every line.
    TVAPP_DCHECK(!secret.empty());
    const platform::MutexLock lock(lock_);
    canaries_.push_back(std::move(secret));
}

std::vector<std::string> SecretCanaries::all() const {
    const platform::MutexLock lock(lock_);
    return canaries_;
}

std::vector<std::string> SecretCanaries::leaksIn(const platform::LogCapture& log) const {
    std::vector<std::string> searchable;
    for (const std::string& line : log.lines()) searchable.push_back(searchableText(line));
    std::vector<std::string> leaks;
    for (const std::string& canary : all()) {
        const auto shows = [&canary](const std::string& text) { return text.find(canary) != std::string::npos; };
        if (std::any_of(searchable.begin(), searchable.end(), shows)) leaks.push_back(canary);
    }
    return leaks;
}

void expectNoCanaryLeaks(const SecretCanaries& canaries, const platform::LogCapture& log) {
    for (const std::string& leak : canaries.leaksIn(log)) ADD_FAILURE() << "a secret reached the log: " << leak;
}

}  // namespace tvapp::test
