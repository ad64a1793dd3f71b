#pragma once
// Starting evaluators, both ends: our side starts this program anew in evaluator mode, and the
// started program turns into the evaluator before its main. Not for callers (they use
// ProxyScript.h).
#include <string>
#include <string_view>

#include "platform/foundation/Handle.h"

namespace platform::net::proxy_script {

// An evaluator process of ours and our end of its socket; killed and reaped when dropped or
// replaced. Empty when none runs.
class EvaluatorProcess {
public:
    EvaluatorProcess() = default;
    // Starts one; empty when posix_spawn fails (the reason logged, the first time). Whether the
    // child is an evaluator shows in its greeting, which its owner waits for.
    static EvaluatorProcess spawn();
    ~EvaluatorProcess();
    EvaluatorProcess(EvaluatorProcess&& other) noexcept;
    EvaluatorProcess& operator=(EvaluatorProcess&& other) noexcept;
    EvaluatorProcess(const EvaluatorProcess&) = delete;
    EvaluatorProcess& operator=(const EvaluatorProcess&) = delete;

    bool running() const { return pid_ > 0; }
    int pid() const { return pid_; }
    int socket() const { return socket_.get(); }
    // False when none runs or it has ended (then reaped, and the handle empty): the thread of
    // ours that started it ended, or the script crashed it.
    bool alive();
    // Lets go of the process without a signal to it, closing our end of its socket: in a child
    // made with fork(), whose copy this is of its parent's.
    void disown();

private:
    void kill();
    int pid_ = 0;
    UniqueFd socket_;
};

// Whether the bytes that came first from a new evaluator are (or may still become) its greeting.
enum class Greeting { Complete, Incomplete, Wrong };
Greeting greetingIn(std::string_view received);

// Logs why an evaluator did not start, the first time only (again after
// forgetStartFailureForTesting): a machine where it never starts says so once rather than at
// every question.
void noteStartFailure(const std::string& reason);
void forgetStartFailureForTesting();
// Why a started program is taken for no evaluator.
std::string noGreeting(std::string_view why);
std::string noGreetingWithin(double seconds);

// The program evaluators start from: this one, or what a test named (empty: this one).
void setEvaluatorProgram(const std::string& path);

}  // namespace platform::net::proxy_script
