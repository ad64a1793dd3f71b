/*
 * Serves a signed photo-service API to tests over the loopback peer: each REST or upload request
 * is decoded into a name-to-value map, recorded, checked for a valid api_sig and answered with
 * "rsp" XML. Both paths share one lock over the recorded calls, refusal count, groups, forced
 * failures, token-expired flag and next photo id. expireToken() sets the flag and only a
 * flickr.auth.getToken call carrying the right frob clears it, so a test can expire and renew the
 * token mid-flow.
 */
#include "tests/support/providers/FlickrTestProvider.h"

#include "platform/crypto/Digest.h"
#include "tools/httpserver/MultipartParser.h"

namespace tvapp::test {

namespace {

// Decodes percent escapes and '+' as form encoding does; a '%' with fewer than two characters
// after it is copied literally, so "100%" stays "100%" while "a%41b" becomes "aAb".
std::string flickrPeerDecode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

// Splits on '&', then on the first '='; pairs without '=' are dropped and a repeated name keeps
// its last value, so "a=1&b&a=x+y" yields only a = "x y".
FlickrTestProvider::Fields flickrPeerForm(std::string_view text) {
    FlickrTestProvider::Fields fields;
    while (!text.empty()) {
        const size_t end = std::min(text.find('&'), text.size());
        const std::string_view pair = text.substr(0, end);
        const size_t eq = pair.find('=');
        if (eq != std::string_view::npos)
            fields[flickrPeerDecode(pair.substr(0, eq))] = flickrPeerDecode(pair.substr(eq + 1));
        // The step past the '&' is clamped to the length, so the last pair, which has no '&' after
        // it, empties the view and ends the loop.
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return fields;
}

// Only '&', '<' and '"' are replaced; the results go into double-quoted attribute values.
std::string flickrPeerEscapeXml(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

}  // namespace

FlickrTestProvider::FlickrTestProvider()
    : apiKey(peer_.canaries().make("key")),
      sharedSecret(peer_.canaries().make("secret")),
      frob(peer_.canaries().make("frob")),
      token(peer_.canaries().make("token")) {
    // The REST route has an empty method, and rest() reads the body for POST and the query
    // otherwise; uploads are POST only.
    peer_.handle("", "flickr.localhost", "/services/rest/", [this](const TestRequest& r) { return rest(r); });
    peer_.handle("POST", "flickr.localhost", "/services/upload/", [this](const TestRequest& r) { return upload(r); });
}

void FlickrTestProvider::expireToken() {
    const platform::MutexLock lock(lock_);
    tokenExpired_ = true;
}

void FlickrTestProvider::setGroups(std::vector<Group> groups) {
    const platform::MutexLock lock(lock_);
    groups_ = std::move(groups);
}

void FlickrTestProvider::failMethod(const std::string& method, int code) {
    const platform::MutexLock lock(lock_);
    failures_[method] = code;
}

std::vector<FlickrTestProvider::Fields> FlickrTestProvider::calls() const {
    const platform::MutexLock lock(lock_);
    return calls_;
}

std::vector<FlickrTestProvider::Fields> FlickrTestProvider::callsOf(const std::string& method) const {
    std::vector<Fields> matching;
    // calls() copies the list under the lock, so filtering runs unlocked on a snapshot; calls
    // without a "method" field never match.
    for (auto& call : calls())
        if (call.count("method") && call.at("method") == method) matching.push_back(call);
    return matching;
}

int FlickrTestProvider::refused() const {
    const platform::MutexLock lock(lock_);
    return refused_;
}

TestResponse FlickrTestProvider::ok(const std::string& inner) {
    return TestResponse::text("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<rsp stat=\"ok\">" + inner + "</rsp>", 200,
                              "text/xml; charset=utf-8");
}

TestResponse FlickrTestProvider::fail(int code, const std::string& message) {
    return TestResponse::text("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<rsp stat=\"fail\"><err code=\"" +
                                  std::to_string(code) + "\" msg=\"" + flickrPeerEscapeXml(message) + "\" /></rsp>",
                              200, "text/xml; charset=utf-8");
}

// The signature is the MD5 hex of the shared secret followed by each name and value in the map's
// sorted order, leaving out api_sig and the photo bytes: with secret "s" and fields api_key=k,
// method=m the hashed text is "sapi_keykmethodm". A missing signature or key, or a key other than
// apiKey, fails before hashing.
bool FlickrTestProvider::verifies(const Fields& fields) const {
    const auto sig = fields.find("api_sig");
    const auto key = fields.find("api_key");
    if (sig == fields.end() || key == fields.end() || key->second != apiKey) return false;
    std::string text = sharedSecret;
    for (const auto& [name, value] : fields)
        if (name != "api_sig" && name != "photo") text += name + value;
    return platform::crypto::md5Hex(text) == sig->second;
}

bool FlickrTestProvider::tokenValid(const Fields& fields) const {
    const auto it = fields.find("auth_token");
    const platform::MutexLock lock(lock_);
    return it != fields.end() && it->second == token && !tokenExpired_;
}

TestResponse FlickrTestProvider::rest(const TestRequest& request) {
    const Fields fields = flickrPeerForm(request.method == "POST" ? std::string_view(request.body) : request.query());
    {
        const platform::MutexLock lock(lock_);
        // Recorded before verification, so refused calls also show up in calls().
        calls_.push_back(fields);
    }
    if (!verifies(fields)) {
        const platform::MutexLock lock(lock_);
        ++refused_;
        return fail(96, "Invalid signature");
    }
    return method(fields);
}

TestResponse FlickrTestProvider::method(const Fields& fields) {
    const std::string name = fields.count("method") ? fields.at("method") : std::string();
    std::vector<Group> groups;
    {
        const platform::MutexLock lock(lock_);
        // Forced failures come before any frob or token test, so a failed method answers its code
        // even without credentials; a stored 0 means normal answers.
        if (auto it = failures_.find(name); it != failures_.end() && it->second != 0)
            return fail(it->second, "Failure asked by the test");
        groups = groups_;
        // A good frob renews the token inside the same lock, before the getToken reply is built.
        if (name == "flickr.auth.getToken" && fields.count("frob") && fields.at("frob") == frob) tokenExpired_ = false;
    }
    const std::string user =
        "<user nsid=\"12037949754@N01\" username=\"" + userName + "\" fullname=\"Photo Reader\" />";
    if (name == "flickr.auth.getToken") {
        if (!fields.count("frob") || fields.at("frob") != frob) return fail(108, "Invalid frob");
        return ok("<auth><token>" + token + "</token><perms>write</perms>" + user + "</auth>");
    }
    // Every method but getToken, unknown names included, needs a valid unexpired token first, so
    // an unknown method without a token answers 98 rather than 112.
    if (!tokenValid(fields)) return fail(98, "Invalid auth token");
    if (name == "flickr.auth.checkToken")
        return ok("<auth><token>" + token + "</token><perms>write</perms>" + user + "</auth>");
    if (name == "flickr.groups.pools.getGroups") {
        std::string list = "<groups>";
        for (const auto& g : groups)
            list += "<group nsid=\"" + flickrPeerEscapeXml(g.nsid) + "\" name=\"" + flickrPeerEscapeXml(g.name) +
                    "\" admin=\"0\" privacy=\"3\" photos=\"12\" iconserver=\"1\" />";
        return ok(list + "</groups>");
    }
    if (name == "flickr.groups.pools.add") return ok("");
    return fail(112, "Method not found");
}

TestResponse FlickrTestProvider::upload(const TestRequest& request) {
    const auto parts = parseMultipart(request.body, multipartBoundaryOf(request.header("Content-Type").value_or("")),
                                      MultipartReading::Strict);
    Fields fields;
    if (parts)
        for (const auto& part : *parts) fields[part.name] = part.content;
    {
        // Recorded as method "upload" even when the multipart body did not parse and the map is
        // empty; such a body then counts as a refused signature.
        Fields recorded = fields;
        recorded["method"] = "upload";
        const platform::MutexLock lock(lock_);
        calls_.push_back(std::move(recorded));
    }
    if (!parts || !verifies(fields)) {
        const platform::MutexLock lock(lock_);
        ++refused_;
        return fail(96, "Invalid signature");
    }
    if (!tokenValid(fields)) return fail(98, "Invalid auth token");
    // The photo is outside the signature but must be present and non-empty.
    if (!fields.count("photo") || fields.at("photo").empty()) return fail(2, "No photo specified");
    const platform::MutexLock lock(lock_);
    // Ids start at 7001 and rise by one per accepted upload, taken under the lock so concurrent
    // uploads get distinct ids.
    return ok("<photoid>" + std::to_string(nextPhoto_++) + "</photoid>");
}

}  // namespace tvapp::test
