#include "bench/DelayProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

using bench::DelayProxy;

namespace {

using namespace std::chrono_literals;

const std::string kGreeting = "hello from the server";

int listenOnLoopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("cannot listen on loopback");
    port = ntohs(a.sin_port);
    return fd;
}

int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(std::uint16_t(port));
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        throw std::runtime_error("cannot connect");
    return fd;
}

void sendAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0) throw std::runtime_error("send failed");
        done += std::size_t(n);
    }
}

// Reads exactly `size` bytes, or less when the stream ends first.
std::string receive(int fd, std::size_t size) {
    std::string out;
    char buffer[65536];
    while (out.size() < size) {
        const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, size - out.size()), 0);
        if (n <= 0) break;
        out.append(buffer, std::size_t(n));
    }
    return out;
}

// A server that greets its one client, echoes what it receives and closes when the client has
// finished sending.
class EchoServer {
public:
    EchoServer() {
        listenFd_ = listenOnLoopback(port_);
        thread_ = std::thread([this] {
            const int fd = ::accept(listenFd_, nullptr, nullptr);
            if (fd < 0) return;
            sendAll(fd, kGreeting);
            char buffer[65536];
            for (;;) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                sendAll(fd, std::string(buffer, std::size_t(n)));
            }
            ::close(fd);
        });
    }
    ~EchoServer() {
        thread_.join();
        ::close(listenFd_);
    }
    int port() const { return port_; }

private:
    int listenFd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

TEST(DelayProxyTest, PassesBytesIntactBothWaysAndTheEndOfTheStream) {
    EchoServer server;
    DelayProxy proxy("127.0.0.1", server.port(), 1ms);
    proxy.start();
    const int fd = connectTo(proxy.port());
    EXPECT_EQ(receive(fd, kGreeting.size()), kGreeting);

    std::mt19937 random(26);
    std::string payload(3 << 20, '\0'); // larger than a socket buffer: the proxy must keep up
    for (char& c : payload)
        c = char(random());
    std::thread sender([&] {
        sendAll(fd, payload);
        ::shutdown(fd, SHUT_WR);
    });
    const std::string echoed = receive(fd, payload.size() + 1); // one more: the stream must end
    sender.join();
    ::close(fd);
    EXPECT_EQ(echoed.size(), payload.size());
    EXPECT_TRUE(echoed == payload) << "the echoed bytes differ from the sent ones";

    const DelayProxy::Counts c = proxy.counts();
    EXPECT_EQ(c.connections, 1);
    EXPECT_EQ(c.bytesToServer, std::int64_t(payload.size()));
    EXPECT_EQ(c.bytesToClient, std::int64_t(payload.size() + kGreeting.size()));
    EXPECT_GE(c.messagesToServer, 1);
    EXPECT_GE(c.messagesToClient, 2);
}

// A peer that waits for each answer before it asks again pays the delay twice per exchange, and
// each question and each answer is one message. The delay only ever adds to the time, so the lower
// bound holds however loaded the machine is.
TEST(DelayProxyTest, EachRoundTripPaysTheDelayBothWaysAndCountsOneMessageEachWay) {
    EchoServer server;
    constexpr auto delay = 20ms;
    constexpr int exchanges = 5;
    DelayProxy proxy("127.0.0.1", server.port(), delay);
    proxy.start();
    const int fd = connectTo(proxy.port());
    ASSERT_EQ(receive(fd, kGreeting.size()), kGreeting);

    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < exchanges; ++i) {
        const std::string question(1, char('a' + i));
        sendAll(fd, question);
        ASSERT_EQ(receive(fd, 1), question);
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ::shutdown(fd, SHUT_WR);
    EXPECT_EQ(receive(fd, 1), std::string());
    ::close(fd);

    EXPECT_GE(elapsed, exchanges * 2 * delay);
    const DelayProxy::Counts c = proxy.counts();
    EXPECT_EQ(c.messagesToServer, exchanges);
    EXPECT_EQ(c.messagesToClient, exchanges + 1); // the greeting
    EXPECT_EQ(c.bytesToServer, exchanges);
}

TEST(DelayProxyTest, AClientOfAServerThatIsDownSeesItsConnectionClosed) {
    int port = 0;
    const int unused = listenOnLoopback(port);
    ::close(unused); // nothing listens on `port` any more
    DelayProxy proxy("127.0.0.1", port, 0ms);
    proxy.start();
    const int fd = connectTo(proxy.port());
    EXPECT_EQ(receive(fd, 1), std::string());
    ::close(fd);
    EXPECT_EQ(proxy.counts().connections, 0);
}

} // namespace
