/*
 * Serves one bookmark path on a loopback peer and checks each request's Basic credentials and
 * "key" field against the account set up in the constructor. answer decodes the credentials and
 * form fields and records the credentials. It then answers in this order: a forced status, 401 for
 * a mismatch, the bookmark list for a GET, or a recorded save with the configured reply. The
 * setters and accessors share the recorded state with the peer's handler threads under lock_,
 * while status_ is atomic.
 */
#include "tests/support/providers/DiigoTestProvider.h"

#include <openssl/evp.h>

#include <algorithm>

namespace tvapp::test {

namespace {

// Decodes base64 and trims the zero bytes the decoder adds for trailing '=' padding; invalid input
// gives "".
std::string diigoBase64Decode(const std::string& text) {
    std::string out(text.size(), '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return {};
    // The decoder counts padding as zero bytes.
    size_t padding = 0;
    // Only the run of '=' at the end counts, so "dTo=" decodes to 3 bytes and one is dropped,
    // leaving "u:".
    for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) ++padding;
    out.resize(static_cast<size_t>(n) - std::min(padding, static_cast<size_t>(n)));
    return out;
}

// Splits on '&' and form-decodes each name and value; a piece without '=' is skipped and a
// repeated name keeps its last value. With "key=K&1", the bare '&' yields key "K" and a skipped
// "1", so the key matches only when sent as "key=K%261".
DiigoTestProvider::Fields diigoPairs(const std::string& text) {
    DiigoTestProvider::Fields fields;
    size_t start = 0;
    // The empty check keeps an empty text from yielding a piece; start may equal the size so that
    // the text after the last '&' is still read.
    while (start <= text.size() && !text.empty()) {
        const size_t end = std::min(text.find('&', start), text.size());
        const std::string pair = text.substr(start, end - start);
        const size_t eq = pair.find('=');
        if (eq != std::string::npos)
            fields[DiigoTestProvider::formDecode(pair.substr(0, eq))] =
                DiigoTestProvider::formDecode(pair.substr(eq + 1));
        start = end + 1;
    }
    return fields;
}

}  // namespace

// password_ and key_ are set before the route is registered, because the handler reads them from
// the peer's threads.
DiigoTestProvider::DiigoTestProvider(std::string user) : user_(std::move(user)) {
    password_ = "pa:ss/" + peer_.canaries().make("password");
    key_ = peer_.canaries().make("key") + "&1";
    peer_.handle("", "", "/api/v2/bookmarks", [this](const TestRequest& request) { return answer(request); });
}

// '+' becomes a space and "%XX" becomes the byte with that hex value, so "a%26b+c" gives "a&b c";
// other characters pass through.
std::string DiigoTestProvider::formDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') out += ' ';
        else if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else out += text[i];
    }
    return out;
}

void DiigoTestProvider::setSaveReply(std::string body) {
    const platform::MutexLock lock(lock_);
    saveReply_ = std::move(body);
}

std::vector<DiigoTestProvider::Fields> DiigoTestProvider::saved() const {
    const platform::MutexLock lock(lock_);
    return saved_;
}

std::vector<std::string> DiigoTestProvider::credentialsSeen() const {
    const platform::MutexLock lock(lock_);
    return credentials_;
}

TestResponse DiigoTestProvider::answer(const TestRequest& request) {
    const std::string authorization = request.header("Authorization").value_or("");
    const std::string credentials =
        authorization.rfind("Basic ", 0) == 0 ? diigoBase64Decode(authorization.substr(6)) : std::string();
    // A POST's fields come from its body; every other method's fields come from its query string.
    const Fields fields = diigoPairs(request.method == "POST" ? request.body : request.query());
    const platform::MutexLock lock(lock_);
    // Credentials are recorded for every request, before the forced status and the checks, so
    // refused requests also appear in credentialsSeen.
    credentials_.push_back(credentials);
    // A forced status answers "{}" without checking anything and saves nothing.
    if (status_ != 0) return TestResponse::text("{}", status_, "application/json");
    const auto key = fields.find("key");
    // The decoded "user:password" and the decoded key must both equal the account's exactly; a
    // missing key is refused like a wrong one.
    if (credentials != user_ + ":" + password_ || key == fields.end() || key->second != key_)
        return TestResponse::text(R"({"message":"Authorization required"})", 401, "application/json");
    // A GET that passes gets an empty list; any other passing method counts as a save.
    if (request.method == "GET") return TestResponse::text("[]", 200, "application/json");
    saved_.push_back(fields);
    return TestResponse::text(saveReply_, 200, "application/json");
}

}  // namespace tvapp::test
