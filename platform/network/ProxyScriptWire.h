#pragma once
// What travels on an evaluator's socket, for both sides, and our side's ways of waiting on it.
// Not for callers (they use ProxyScript.h).
//
// Every text goes length-prefixed (a 32-bit length in the machine's order, then the bytes; the
// same build is at both ends). The evaluator writes its greeting first, then, in the order
// asked, for each question that carries a script a load report, and for each question an
// answer. A question is five texts: the script (empty: the one loaded before), the URL, the
// host, and the limits of its run and of its script's load in milliseconds (decimal). What the
// evaluator writes after its greeting is one text each, its first byte saying what it is (see
// Reply).
#include <charconv>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/network/ProxyScript.h"

namespace platform::net {

class Url;

namespace proxy_script {

// ---- both sides ----

// The longest text either side takes in one piece.
inline constexpr uint32_t kMaxMessage = ProxyScriptEvaluator::kMaxScriptBytes;

// What an evaluator writes first, before any answer.
inline constexpr std::string_view kEvaluatorGreeting = "tvapp proxy script evaluator 1\n";

// Length-prefixed texts in one buffer, so that one write carries a whole question or answer
// (and wakes the other side once).
std::string framed(std::initializer_list<std::string_view> texts);

// Reading one length-prefixed text at `at` of a buffer of what has come: on Complete, `text`
// views it and `at` is moved past it.
enum class FramedRead { Complete, Incomplete, TooLong };
FramedRead readFramed(std::string_view buffer, size_t& at, std::string_view& text);

// What one text from the evaluator says, by its first byte; the rest is the answer or reason.
enum class Reply : char {
    NoAnswer = 0,   // the question failed (no such function, it threw or answered no text)
    Answer = 1,     // FindProxyForURL's answer follows
    Loaded = 2,     // the script the question carried loaded
    NotLoaded = 3,  // it did not: why follows
};
std::string reply(Reply kind, std::string_view text = {});
// The kind of a text the evaluator wrote (what follows is its second byte on); NoAnswer for an
// empty one.
Reply replyKind(std::string_view text);

// A whole decimal number of type T that is all of `text` (the evaluator's arguments, a
// question's limits); none otherwise.
template <class T>
std::optional<T> wholeNumber(std::string_view text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// ---- our side ----

using Deadline = std::chrono::steady_clock::time_point;

// A deadline's length as the clock can hold it: a negative one is past, a vast one a year.
double clockableSeconds(double seconds);
Deadline deadlineAfter(double seconds);

// How long a script's load may take: ProxyScriptEvaluator::kLoadSeconds, or what a test set.
double scriptLoadSeconds();
void setScriptLoadSeconds(double seconds);
// How long an asker waits for the report of a load that begins now, for a question of
// `questionSeconds`: the load's bound, and the question's length past it for the report to come.
Deadline loadReportDeadline(double questionSeconds);
// Why a load that began at `began` ended with no report: past its bound, or the evaluator ended.
std::string whyLoadBroke(Deadline began);

// Whether an evaluator that holds `held` (none: no text yet) holds the text `asked`. An equal
// text in another object (the caller read the script again) takes the held one's place, so that
// the questions after it compare objects, not whole texts.
bool holdsText(ProxyScriptText& held, const ProxyScriptText& asked);

// A question's bytes around its script, which is sent from where it is: the script's length
// before it, the URL, host and limits after it.
struct QuestionFrame {
    std::string before;
    std::string after;
    size_t size(std::string_view script) const { return before.size() + script.size() + after.size(); }
};
QuestionFrame questionFrame(std::string_view script, const Url& url, double deadlineSeconds);

// Logs why a script did not load, once for each script text in a row (a script that never
// loads says so once rather than at every question).
void noteScriptNotLoaded(std::string_view script, std::string_view reason);
void forgetScriptNotLoadedForTesting();
std::string notLoadedWithin(double seconds);

// Bytes an evaluator has not taken yet, in order: small framing pieces of our own and script
// texts, sent from where they are, never copied.
class Outbox {
public:
    void add(std::string bytes);
    // A text held here until it has gone.
    void add(std::shared_ptr<const std::string> text);
    // Bytes the caller keeps, unchanged, until they have gone or the outbox is cleared.
    void addBorrowed(std::string_view bytes);
    bool empty() const { return pieces_.empty(); }
    void clear();
    // Sends what the socket takes now, without waiting; false when the socket is broken.
    bool sendSome(int fd);

private:
    struct Piece {
        std::string own;                          // framing of ours; empty for the others
        std::shared_ptr<const std::string> held;  // keeps `text` alive, when it is a held text
        std::string_view text;                    // a held or borrowed text's bytes
        std::string_view bytes() const { return own.empty() ? text : std::string_view(own); }
    };
    std::deque<Piece> pieces_;
    size_t sentOfFirst_ = 0;
};

// Sends what the outbox holds before the deadline, as the socket takes it; false on time-out or
// a broken socket.
bool sendBefore(int fd, Outbox& outbox, Deadline deadline);
// Reads exactly `want` bytes before the deadline into `out`; false on time-out or a broken
// socket.
bool readBefore(int fd, size_t want, std::string& out, Deadline deadline);
// Waits until `buffer` (what has come from the evaluator and is not taken yet) begins with a
// whole text, then moves it into `text`. What came of a text that did not come whole by the
// deadline stays in the buffer for the next wait.
enum class Received { Text, TimedOut, Broken };
Received receiveTextBefore(int fd, std::string& buffer, std::string& text, Deadline deadline);

}  // namespace proxy_script
}  // namespace platform::net
