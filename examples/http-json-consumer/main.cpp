// Fetches a JSON document over HTTP from a one-shot server on 127.0.0.1 that this program
// starts itself, decodes it with the project's JSON decoder and prints a few fields.
// Exit status 0 when the request succeeded and the document decoded as expected.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "platform/foundation/Handle.h"
#include "platform/foundation/Value.h"
#include "platform/network/Url.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/json/JSONDeserializing.h"

namespace {

constexpr const char* kDocument = R"({"channel":"News 24","programmes":["Morning","Weather","Late"],"live":true})";

// A listening socket on an ephemeral loopback port; -1 on failure.
int listenOnLoopback(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 1) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(addr.sin_port);
    return fd;
}

// Answers one request on the listening socket with the document, then closes. Gives up after
// ten seconds without a connection, so a request that never arrives cannot hang the program.
void serveOnce(int listener) {
    pollfd waitFor{listener, POLLIN, 0};
    if (::poll(&waitFor, 1, 10000) != 1) return;
    int client = ::accept(listener, nullptr, nullptr);
    if (client < 0) return;
    platform::ScopeExit closeClient([client] { ::close(client); });
    std::string request;
    char buf[1024];
    while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::read(client, buf, sizeof buf);
        if (n <= 0) return;
        request.append(buf, static_cast<size_t>(n));
    }
    std::string body = kDocument;
    std::string reply =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    for (size_t sent = 0; sent < reply.size();) {
        ssize_t n = ::write(client, reply.data() + sent, reply.size() - sent);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

}  // namespace

int main() {
    int port = 0;
    int listener = listenOnLoopback(port);
    if (listener < 0) {
        std::perror("listen on 127.0.0.1");
        return 1;
    }
    platform::ScopeExit closeListener([listener] { ::close(listener); });
    std::thread server(serveOnce, listener);

    auto url = platform::net::Url::parse("http://127.0.0.1:" + std::to_string(port) + "/schedule.json");
    auto request = common::http::HttpRequest::requestWithURL(url);
    request->startSynchronous();
    server.join();

    if (request->error() || request->responseStatusCode() != 200) {
        std::fprintf(stderr, "request failed: status %d\n", request->responseStatusCode());
        return 1;
    }
    platform::Value doc = common::json::deserializing::objectFromJSONString(request->responseString().value_or(""));
    if (!doc.isDictionary()) {
        std::fprintf(stderr, "reply is not a JSON object\n");
        return 1;
    }
    std::printf("status %d\n", request->responseStatusCode());
    std::printf("channel: %s\n", doc["channel"].str().c_str());
    std::printf("programmes: %zu, first: %s\n", doc["programmes"].array() ? doc["programmes"].array()->count() : 0,
                doc["programmes"][0].str().c_str());
    std::printf("live: %s\n", doc["live"].boolValue() ? "yes" : "no");
    return 0;
}
