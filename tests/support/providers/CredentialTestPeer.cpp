#include "tests/support/providers/CredentialTestPeer.h"

#include <openssl/evp.h>

#include <algorithm>

namespace tvapp::test {

namespace {

// Returns the decoded "user:password" of a Basic header. It returns "" when the header is missing,
// uses another scheme, or is not valid base64.
std::string credentialPeerBasic(const TestRequest& request) {
    const std::string authorization = request.header("Authorization").value_or("");
    if (authorization.rfind("Basic ", 0) != 0) return {};
    const std::string encoded = authorization.substr(6);
    std::string out(encoded.size(), '\0');
    const int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(encoded.data()), static_cast<int>(encoded.size()));
    if (n < 0) return {};
    // The decoder counts padding as zero bytes.
    const auto padding = static_cast<size_t>(std::count(encoded.begin(), encoded.end(), '='));
    // The decoder's output is a multiple of three bytes: "dTo=" gives 3 bytes with a trailing
    // zero, and subtracting the one '=' counted leaves "u:". min keeps the size from going below
    // zero.
    out.resize(static_cast<size_t>(n) - std::min(padding, static_cast<size_t>(n)));
    return out;
}

}  // namespace

// peer_ is declared between user_ and password_, so its canaries exist when the password is made.
CredentialTestPeer::CredentialTestPeer(std::string user, const std::string& passwordTail)
    : user_(std::move(user)), password_(peer_.canaries().make("password") + passwordTail) {}

// Status 0 removes the path's entry, so later calls reach the route's answer again; any other
// status replaces an earlier one.
void CredentialTestPeer::force(const std::string& path, int status, Headers headers, std::string body) {
    const platform::MutexLock lock(lock_);
    if (status == 0) forced_.erase(path);
    else forced_[path] = {status, std::move(headers), std::move(body)};
}

// Returns copies of the recorded calls whose path matches exactly, in the order they were
// recorded.
std::vector<CredentialTestPeer::Call> CredentialTestPeer::calls(std::string_view path) const {
    const platform::MutexLock lock(lock_);
    std::vector<Call> out;
    for (const Call& call : calls_)
        if (call.path == path) out.push_back(call);
    return out;
}

// The handler captures this, so every call on the route goes through take with the given answer.
void CredentialTestPeer::route(std::string method, std::string path, Answer answer) {
    peer_.handle(std::move(method), "", std::move(path),
                 [this, answer = std::move(answer)](const TestRequest& request) { return take(request, answer); });
}

TestResponse CredentialTestPeer::take(const TestRequest& request, const Answer& answer) {
    const std::string contentType = request.header("Content-Type").value_or("");
    Call call{request.method, request.path(), {}, credentialPeerBasic(request), {}, request};
    if (contentType.find("multipart/") != std::string::npos) {
        // A multipart body that does not read strictly leaves both parts and fields empty.
        call.parts = parseMultipart(request.body, multipartBoundaryOf(contentType), MultipartReading::Strict)
                         .value_or(std::vector<MultipartPart>());
        for (const MultipartPart& part : call.parts) call.fields[part.name] = part.content;
    } else {
        // An empty body falls back to the query, so a GET's fields are read from its URL.
        call.fields = peerFormFields(request.body.empty() ? request.query() : request.body);
    }
    // The forced entry is copied under the lock, and answer runs after the lock is released, so a
    // subclass's answer may call force or calls without waiting on this lock.
    std::optional<Forced> forced;
    {
        const platform::MutexLock lock(lock_);
        calls_.push_back(call);
        if (auto it = forced_.find(call.path); it != forced_.end()) forced = it->second;
    }
    if (!forced) return answer(call);
    // A forced reply carries only the forced status, headers and body; the route's answer is not
    // consulted.
    TestResponse reply = TestResponse::text(forced->body, forced->status);
    for (auto& [name, value] : forced->headers) reply.header(name, value);
    return reply;
}

}  // namespace tvapp::test
