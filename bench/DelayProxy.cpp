/*
 * Relays TCP connections from a loopback listener to a fixed target, holding back every chunk in
 * each direction by a fixed delay. start binds an ephemeral port and runs an accept thread. For
 * each client, that thread connects to the target and starts two Pumps, each with a reader and a
 * writer thread. All connections add to shared atomic counters of connections, chunks and bytes.
 * stop sets the shared flag that every thread polls, then destroys the connections, which joins
 * their threads.
 */
#include "bench/DelayProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <vector>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// How often a blocked reader looks at the stop flag.
constexpr int kPollMilliseconds = 50;

// Disables Nagle's algorithm, which could otherwise hold small messages back beyond the configured
// delay.
void noDelay(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL makes a closed peer produce an error instead of a SIGPIPE that would end
        // the process.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

std::runtime_error socketError(const std::string& what) {
    // Reads errno when the error is built, so it must be called right after the failing call.
    return std::runtime_error("delay proxy: " + what + ": " + std::strerror(errno));
}

} // namespace

// One direction of a connection: a reader that stamps each chunk with the time it may leave, and a
// writer that passes the chunks on in order once their time has come. The two are separate threads
// so that a chunk read while an earlier one waits is not held back by more than its own delay.
struct Pump {
    // The descriptors are not owned here; the Connection closes them. The counters are shared by
    // every connection in the same direction.
    int from = -1;
    int to = -1;
    std::chrono::microseconds delay{0};
    const std::atomic<bool>* stopping = nullptr;
    std::atomic<std::int64_t>* messages = nullptr;
    std::atomic<std::int64_t>* bytes = nullptr;

    struct Chunk {
        Clock::time_point due;
        std::vector<char> data; // empty: the end of the stream
    };
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Chunk> queue;
    std::atomic<bool> writerDone{false};
    std::thread reader, writer;

    void push(Chunk c) {
        {
            std::lock_guard lock(mutex);
            queue.push_back(std::move(c));
        }
        ready.notify_one();
    }

    void read() {
        // Each recv of up to 64 KiB counts as one message. A protocol message split over two reads
        // therefore counts twice.
        std::vector<char> buffer(1 << 16);
        while (!stopping->load()) {
            pollfd p{from, POLLIN, 0};
            const int r = ::poll(&p, 1, kPollMilliseconds);
            if (r < 0 && errno == EINTR) continue;
            // A timeout only lets the loop see the stop flag again.
            if (r == 0) continue;
            if (r < 0) break;
            const ssize_t n = ::recv(from, buffer.data(), buffer.size(), 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            messages->fetch_add(1);
            bytes->fetch_add(n);
            // For example, with a 5 ms delay, a chunk read at t leaves at t+5 ms, and one read 1
            // ms later leaves at t+6 ms.
            push({Clock::now() + delay, std::vector<char>(buffer.begin(), buffer.begin() + n)});
        }
        // The end marker is queued however the loop ended, so the writer always wakes and stops.
        push({Clock::now() + delay, {}});
    }

    void write() {
        for (;;) {
            Chunk c;
            {
                std::unique_lock lock(mutex);
                ready.wait(lock, [&] { return !queue.empty(); });
                c = std::move(queue.front());
                queue.pop_front();
            }
            // Due times rise in queue order, so sleeping chunk by chunk keeps every chunk's own
            // delay.
            std::this_thread::sleep_until(c.due);
            if (c.data.empty() || !writeAll(to, c.data.data(), c.data.size())) break;
        }
        // The peer sees the end of the stream; a reader whose peer is gone stops reading.
        ::shutdown(to, SHUT_WR);
        ::shutdown(from, SHUT_RD);
        // Set last, after both shutdowns, so reaping waits until the streams are closed.
        writerDone = true;
    }

    void start() {
        reader = std::thread([this] { read(); });
        writer = std::thread([this] { write(); });
    }

    void join() {
        if (reader.joinable()) reader.join();
        if (writer.joinable()) writer.join();
    }
};

struct DelayProxy::Connection {
    int clientFd = -1;
    int serverFd = -1;
    Pump up, down; // client to server, server to client

    bool finished() const { return up.writerDone && down.writerDone; }

    // The threads are joined before the descriptors are closed, so no thread can touch a closed or
    // reused descriptor.
    ~Connection() {
        up.join();
        down.join();
        if (clientFd >= 0) ::close(clientFd);
        if (serverFd >= 0) ::close(serverFd);
    }
};

DelayProxy::DelayProxy(std::string targetHost, int targetPort, std::chrono::microseconds delay)
    : targetHost_(std::move(targetHost)), targetPort_(targetPort), delay_(delay) {}

DelayProxy::~DelayProxy() {
    stop();
}

void DelayProxy::start() {
    // SOCK_CLOEXEC keeps the socket out of programs this process spawns.
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) throw socketError("socket");
    const int on = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname reads it back into port_.
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd_, 64) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        // The error is built before close so that errno still comes from the failing call.
        const std::runtime_error e = socketError("listen on 127.0.0.1");
        ::close(listenFd_);
        listenFd_ = -1;
        throw e;
    }
    port_ = ntohs(a.sin_port);
    // Clearing the flag lets a stopped proxy be started again.
    stopping_ = false;
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

void DelayProxy::stop() {
    stopping_ = true;
    if (acceptThread_.joinable()) acceptThread_.join();
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
    std::lock_guard lock(connectionsMutex_);
    connections_.clear(); // each joins its threads: the readers see the stop flag
}

DelayProxy::Counts DelayProxy::counts() const {
    Counts c;
    c.connections = connectionCount_;
    c.messagesToServer = messagesToServer_;
    c.messagesToClient = messagesToClient_;
    c.bytesToServer = bytesToServer_;
    c.bytesToClient = bytesToClient_;
    return c;
}

void DelayProxy::acceptLoop() {
    while (!stopping_) {
        pollfd p{listenFd_, POLLIN, 0};
        const int r = ::poll(&p, 1, kPollMilliseconds);
        // Reaping on every wake, timeouts included, frees finished connections within about one
        // poll interval.
        reapFinished();
        if (r <= 0) continue;
        // serve runs on this thread, so the connect to the target completes before the next client
        // is accepted.
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) serve(fd);
    }
}

void DelayProxy::serve(int clientFd) {
    auto c = std::make_unique<Connection>();
    c->clientFd = clientFd;
    c->serverFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(targetPort_));
    if (c->serverFd < 0 || ::inet_pton(AF_INET, targetHost_.c_str(), &a.sin_addr) != 1 ||
        ::connect(c->serverFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        return; // the client sees its connection closed, as if the server were down
    noDelay(c->clientFd);
    noDelay(c->serverFd);
    // Only connections that reached the target are counted.
    connectionCount_.fetch_add(1);
    c->up.from = c->down.to = c->clientFd;
    c->up.to = c->down.from = c->serverFd;
    c->up.messages = &messagesToServer_;
    c->up.bytes = &bytesToServer_;
    c->down.messages = &messagesToClient_;
    c->down.bytes = &bytesToClient_;
    for (Pump* p : {&c->up, &c->down}) {
        p->delay = delay_;
        p->stopping = &stopping_;
        p->start();
    }
    // The list is guarded because stop() clears it from another thread.
    std::lock_guard lock(connectionsMutex_);
    connections_.push_back(std::move(c));
}

void DelayProxy::reapFinished() {
    std::lock_guard lock(connectionsMutex_);
    // Removing a connection destroys it, which joins its four threads.
    connections_.remove_if([](const std::unique_ptr<Connection>& c) { return c->finished(); });
}

} // namespace bench
