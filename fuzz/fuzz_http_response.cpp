// Response heads and bodies as a server sends them, read by the HTTP read stream over a real
// loopback connection: the status line, header fields, chunked framing and lengths libcurl and
// the stream see. Any reply must end in a response or an error, never a crash or a hang, and a
// reply taken whole must hold as many body bytes as its head announced.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/foundation/Handle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/network/HttpBodyLength.h"
#include "platform/network/HttpMessage.h"
#include "platform/network/HttpReadStream.h"
#include "platform/network/Url.h"

using namespace platform;
using namespace platform::net;

namespace {

// A listening loopback socket, made once; each input is one connection to it.
struct Listener {
    UniqueFd fd;
    int port = 0;
    Listener() : fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd.get(), 4) != 0 ||
            ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&a), &len) != 0)
            abort();
        port = ntohs(a.sin_port);
    }
};

// Answers one connection with the reply bytes, reads what the client sends, then closes.
void serveOnce(int listenFd, const std::string& reply) {
    UniqueFd c(::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC));
    if (!c.valid()) return;
    char buf[4096];
    (void)::recv(c.get(), buf, sizeof buf, 0);  // the request head; its content does not matter
    for (size_t off = 0; off < reply.size();) {
        const ssize_t n = ::send(c.get(), reply.data() + off, reply.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return;
        off += static_cast<size_t>(n);
    }
    ::shutdown(c.get(), SHUT_WR);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Listener listener;
    const std::string reply(reinterpret_cast<const char*>(data), size);
    std::thread server(serveOnce, listener.fd.get(), reply);

    auto url = Url::parse("http://127.0.0.1:" + std::to_string(listener.port) + "/fuzz");
    auto stream = HttpReadStream::create(HttpMessage::createRequest("GET", *url, kHttpVersion1_1));
    stream->setIdleTimeout(5);
    std::string body;
    bool finished = false, failed = false;
    stream->setClient([&](HttpReadStream& s, StreamEvent ev) {
        char buf[65536];
        if (ev == StreamEvent::HasBytesAvailable) {
            const long n = s.read(buf, sizeof buf);
            if (n > 0) body.append(buf, static_cast<size_t>(n));
        } else if (ev == StreamEvent::EndEncountered || ev == StreamEvent::ErrorOccurred) {
            finished = true;
            failed = ev == StreamEvent::ErrorOccurred;
        }
    });
    stream->schedule(RunLoop::current());
    stream->open();
    RunLoop::current().runUntil([&] { return finished; }, 30);
    if (!finished) abort();  // a reply that neither ends nor fails is a hang
    const HttpMessageRef head = stream->responseHeader();
    stream->close();
    server.join();

    if (!failed) {
        if (!head) abort();  // an end without a response
        const HttpBodyLength length = HttpBodyLength::of(*head, "GET");
        if (length.kind == HttpBodyLength::Kind::Invalid) abort();
        if (length.kind == HttpBodyLength::Kind::Exact && length.bytes != body.size()) abort();
    }
    return 0;
}
