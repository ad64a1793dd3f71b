/*
 * Builds and parses the length-prefixed texts exchanged with the evaluator process, and does our
 * side's waiting on its socket. questionFrame assembles a question as bytes before and after the
 * script, and an Outbox queues them so the script is sent from its own storage. sendBefore pushes
 * the queue out, and receiveTextBefore pulls replies, keeping partial bytes in the caller's buffer
 * between calls. Process-wide atomics hold the script load bound and the hash of the last script
 * logged as not loaded; both can be reset for tests. Every wait is bounded by a steady-clock
 * Deadline, which is turned into poll milliseconds.
 */
#include "platform/network/ProxyScriptWire.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "platform/foundation/Log.h"
#include "platform/network/Url.h"

namespace platform::net::proxy_script {

// Each prefix is the host-order bytes of a uint32_t, so framed({"ab"}) gives 4 length bytes
// holding 2, then "ab", 6 bytes in all; readFramed decodes in the same order.
std::string framed(std::initializer_list<std::string_view> texts) {
    std::string out;
    for (std::string_view t : texts) {
        const auto n = static_cast<uint32_t>(t.size());
        out.append(reinterpret_cast<const char*>(&n), sizeof n);
        out.append(t);
    }
    return out;
}

// Checks for the whole 4-byte prefix before reading it, and for the whole body before viewing it,
// so Incomplete leaves `at` and `text` untouched and the caller can retry once more bytes arrive;
// TooLong is known as soon as the prefix is readable, before the body comes.
FramedRead readFramed(std::string_view buffer, size_t& at, std::string_view& text) {
    if (buffer.size() - at < sizeof(uint32_t)) return FramedRead::Incomplete;
    uint32_t n = 0;
    std::memcpy(&n, buffer.data() + at, sizeof n);
    if (n > kMaxMessage) return FramedRead::TooLong;
    // E.g. a 10-byte buffer read at 0 whose prefix says 8 has only 6 body bytes after the prefix,
    // so the result is Incomplete.
    if (buffer.size() - at - sizeof n < n) return FramedRead::Incomplete;
    text = buffer.substr(at + sizeof n, n);
    at += sizeof n + n;
    return FramedRead::Complete;
}

std::string reply(Reply kind, std::string_view text) {
    // The kind is one byte, the enum's char value, so reply(Reply::Answer, "DIRECT") is byte 1
    // followed by "DIRECT".
    std::string out(1, static_cast<char>(kind));
    return out.append(text);
}

// An empty text counts as a failed question; any other first byte is cast as it is, so callers
// compare it against the four named kinds.
Reply replyKind(std::string_view text) { return text.empty() ? Reply::NoAnswer : static_cast<Reply>(text[0]); }

// Clamps to between 0 and one 365-day year, so the duration_cast in deadlineAfter stays within the
// clock: -5 gives 0 (a deadline already past), 1e12 gives 31536000.
double clockableSeconds(double seconds) { return seconds > 0 ? std::min(seconds, 365.0 * 24 * 3600) : 0; }

Deadline deadlineAfter(double seconds) {
    return std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  std::chrono::duration<double>(clockableSeconds(seconds)));
}

namespace {

// Shared by every thread; read for each question and load report, written only by
// setScriptLoadSeconds.
std::atomic<double> loadSeconds{ProxyScriptEvaluator::kLoadSeconds};

// A limit as the evaluator reads it: whole milliseconds, rounded up, that an unsigned holds.
std::string millisecondsText(double seconds) {
    // Rounded up: 2.0001 s gives ceil(2000.1) = 2001 ms; a year's 31536000000 ms is cut to the
    // largest unsigned by the next line.
    const auto ms = static_cast<unsigned long long>(std::ceil(clockableSeconds(seconds) * 1000));
    return std::to_string(std::min<unsigned long long>(ms, std::numeric_limits<unsigned>::max()));
}

// The script text last logged as not loaded, by its hash (0: none).
std::atomic<size_t> lastNotLoaded{0};

// A reason from the evaluator, which may come from the script (what its top level threw): one
// line, not too long for the log.
std::string printable(std::string_view reason) {
    constexpr size_t kMostReasonBytes = 200;
    // Keeps the first 200 bytes, then turns every byte below 0x20 and DEL into a space, so a
    // reason holding newlines stays on one log line.
    std::string out(reason.substr(0, kMostReasonBytes));
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return out;
}

}  // namespace

double scriptLoadSeconds() { return loadSeconds.load(); }

void setScriptLoadSeconds(double seconds) { loadSeconds.store(seconds); }

// E.g. a load bound of 10 s and a question of 3 s give a deadline 13 s from now.
Deadline loadReportDeadline(double questionSeconds) { return deadlineAfter(scriptLoadSeconds() + questionSeconds); }

std::string whyLoadBroke(Deadline began) {
    // Compares the time elapsed since `began` with the current bound: a load that used its whole
    // bound is reported as timed out, and anything shorter as the evaluator having ended.
    const bool outlasted =
        std::chrono::steady_clock::now() - began >= std::chrono::duration<double>(scriptLoadSeconds());
    return outlasted ? notLoadedWithin(scriptLoadSeconds()) : "the evaluator ended while loading it";
}

// Compares the handles first and then the texts; on equal texts `held` takes `asked`'s object, so
// the next question carrying that same object is settled by the first comparison.
bool holdsText(ProxyScriptText& held, const ProxyScriptText& asked) {
    if (!held) return false;
    if (held == asked) return true;
    if (*held != *asked) return false;
    held = asked;
    return true;
}

// Only the script's length goes into `before`, so the script is never copied into the frame; the
// URL, its host (empty when it has none) and both limits go framed into `after`.
QuestionFrame questionFrame(std::string_view script, const Url& url, double deadlineSeconds) {
    const auto n = static_cast<uint32_t>(script.size());
    QuestionFrame frame;
    frame.before.assign(reinterpret_cast<const char*>(&n), sizeof n);
    const std::string host = url.host().value_or("");
    frame.after =
        framed({url.absoluteString(), host, millisecondsText(deadlineSeconds), millisecondsText(scriptLoadSeconds())});
    return frame;
}

void noteScriptNotLoaded(std::string_view script, std::string_view reason) {
    // Hash 0 is lifted to 1 because 0 means nothing logged; the exchange stores the new key and
    // logs only when it differs from the last one, so scripts A, A, B, A log three times.
    const size_t key = std::max<size_t>(std::hash<std::string_view>()(script), 1);
    if (lastNotLoaded.exchange(key) == key) return;
    platform::log("[ProxyScript] the proxy script did not load (" + printable(reason) + "): its requests go direct");
}

void forgetScriptNotLoadedForTesting() { lastNotLoaded.store(0); }

std::string notLoadedWithin(double seconds) {
    // Rounded up to whole seconds: 2.5 gives "none within 3 s".
    return "none within " + std::to_string(static_cast<long long>(std::ceil(clockableSeconds(seconds)))) + " s";
}

// ---- the outbox ----

void Outbox::add(std::string bytes) {
    // Empty bytes are dropped, so no empty piece reaches sendSome; framing follows a last piece of
    // our own by appending to it, while held or borrowed pieces (own empty) start a new piece.
    if (bytes.empty()) return;
    if (!pieces_.empty() && !pieces_.back().own.empty()) {
        pieces_.back().own.append(bytes);
        return;
    }
    pieces_.push_back({std::move(bytes), nullptr, {}});
}

// The view is taken before the pointer moves; it stays valid because the piece keeps the
// shared_ptr that owns those bytes.
void Outbox::add(std::shared_ptr<const std::string> text) {
    if (!text || text->empty()) return;
    const std::string_view bytes = *text;
    pieces_.push_back({std::string(), std::move(text), bytes});
}

void Outbox::addBorrowed(std::string_view bytes) {
    if (!bytes.empty()) pieces_.push_back({std::string(), nullptr, bytes});
}

void Outbox::clear() {
    // The partial-send offset goes too, since it counted into a first piece that is now gone.
    pieces_.clear();
    sentOfFirst_ = 0;
}

// As many pieces as one call takes, from where each is.
bool Outbox::sendSome(int fd) {
    // Gathers up to 16 pieces per sendmsg, the first one starting past what an earlier call
    // already sent.
    constexpr size_t kPiecesPerSend = 16;
    while (!pieces_.empty()) {
        std::array<iovec, kPiecesPerSend> iov{};
        size_t count = 0;
        for (const Piece& piece : pieces_) {
            if (count == iov.size()) break;
            std::string_view bytes = piece.bytes();
            if (count == 0) bytes.remove_prefix(sentOfFirst_);
            iov[count++] = {const_cast<char*>(bytes.data()), bytes.size()};
        }
        msghdr message{};
        message.msg_iov = iov.data();
        message.msg_iovlen = count;
        // MSG_NOSIGNAL makes a closed peer an error return instead of SIGPIPE; with MSG_DONTWAIT a
        // full socket gives EAGAIN, which returns true with bytes left so the caller waits for
        // POLLOUT. A result of 0 counts as broken.
        const ssize_t r = ::sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && errno == EAGAIN) return true;
        if (r <= 0) return false;
        // Drops fully sent pieces and records how far the send got into the next one: pieces of 4
        // and 10 bytes with r = 7 pop the first and leave sentOfFirst_ = 3.
        for (auto sent = static_cast<size_t>(r); sent > 0;) {
            const size_t left = pieces_.front().bytes().size() - sentOfFirst_;
            if (sent < left) {
                sentOfFirst_ += sent;
                break;
            }
            sent -= left;
            pieces_.pop_front();
            sentOfFirst_ = 0;
        }
    }
    return true;
}

// ---- waiting on the socket ----

namespace {

// Milliseconds left until the deadline for poll, rounded up (0: past).
int millisecondsUntil(Deadline deadline) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= Deadline::duration::zero()) return 0;
    // Rounded up, so 0.4 ms left polls for 1 ms rather than 0, which the caller would take as
    // time-out; capped at 2^30 ms to fit poll's int argument.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<long long>(ms, 1 << 30));
}

// Waits until the socket has `events` before the deadline; false on time-out.
bool waitFor(int fd, short events, Deadline deadline) {
    for (;;) {
        const int left = millisecondsUntil(deadline);
        // A deadline already past returns false without polling, even when the socket is ready.
        if (left == 0) return false;
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, left);
        if (r < 0 && errno == EINTR) continue;
        // Any ready result counts, POLLERR or POLLHUP included, so the following send or recv
        // finds the broken socket; a poll error other than EINTR is reported as a time-out.
        return r > 0;
    }
}

}  // namespace

// Alternates non-blocking sends with waits for writability; a broken socket makes sendSome false
// and ends the loop with false.
bool sendBefore(int fd, Outbox& outbox, Deadline deadline) {
    while (outbox.sendSome(fd)) {
        if (outbox.empty()) return true;
        if (!waitFor(fd, POLLOUT, deadline)) return false;
    }
    return false;
}

// Asks recv for no more than is still wanted, so bytes past `want` stay in the socket; `out` is
// cleared first, so after false it holds only what arrived in this call.
bool readBefore(int fd, size_t want, std::string& out, Deadline deadline) {
    out.clear();
    char chunk[4096];
    while (out.size() < want) {
        if (!waitFor(fd, POLLIN, deadline)) return false;
        const ssize_t n = ::recv(fd, chunk, std::min(sizeof chunk, want - out.size()), MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return false;
        out.append(chunk, static_cast<size_t>(n));
    }
    return true;
}

// Tries the buffered bytes before every wait, so a text left over by an earlier call returns
// without touching the socket; only the bytes of the text taken are erased, leaving what follows
// for the next call. A too-long prefix and end-of-stream both give Broken.
Received receiveTextBefore(int fd, std::string& buffer, std::string& text, Deadline deadline) {
    char chunk[4096];
    for (;;) {
        size_t at = 0;
        std::string_view whole;
        switch (readFramed(buffer, at, whole)) {
            case FramedRead::TooLong: return Received::Broken;
            case FramedRead::Complete:
                text.assign(whole);
                buffer.erase(0, at);
                return Received::Text;
            case FramedRead::Incomplete: break;
        }
        if (!waitFor(fd, POLLIN, deadline)) return Received::TimedOut;
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return Received::Broken;
        buffer.append(chunk, static_cast<size_t>(n));
    }
}

}  // namespace platform::net::proxy_script
