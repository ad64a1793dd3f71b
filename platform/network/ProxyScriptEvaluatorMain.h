#pragma once
// In the evaluator process: its whole life, from the greeting to the end of its socket. Not
// for callers (they use ProxyScript.h).
#include <sys/types.h>

namespace platform::net::proxy_script {

// Greets on `fd`, then answers the questions that come on it, each as soon as it is known,
// until the socket closes; then exits. Ends at once, too, when the thread of ours that started
// it (in process `parent`) ends.
[[noreturn]] void evaluatorMain(int fd, pid_t parent);

}  // namespace platform::net::proxy_script
