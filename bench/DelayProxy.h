#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace bench {

// A TCP proxy on loopback that holds every chunk it reads for a fixed time before it passes it on,
// in both directions, so that a run against a local server pays what a slow network would make it
// pay: each round trip costs twice the delay, while chunks sent back to back (a pipeline) still
// travel together. Machines here have no traffic shaping in the kernel, hence a proxy.
//
// It counts what it forwards: a message is one read from a socket, the unit the peer handed to the
// network in one go (a query, a batch of pipelined queries, a reply), so the messages from the
// client are an upper bound of its round trips.
class DelayProxy {
public:
    struct Counts {
        std::int64_t connections = 0;
        std::int64_t messagesToServer = 0;
        std::int64_t messagesToClient = 0;
        std::int64_t bytesToServer = 0;
        std::int64_t bytesToClient = 0;
    };

    // Forwards 127.0.0.1:port() to targetHost:targetPort (an IPv4 address), adding `delay` each way.
    DelayProxy(std::string targetHost, int targetPort, std::chrono::microseconds delay);
    ~DelayProxy();
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    // Listens on an ephemeral loopback port and starts accepting; throws when it cannot listen.
    void start();
    // Closes the listening socket and every open connection, and waits for their threads.
    void stop();

    int port() const { return port_; }
    std::chrono::microseconds delay() const { return delay_; }
    Counts counts() const;

private:
    struct Connection;

    void acceptLoop();
    void serve(int clientFd);
    void reapFinished();

    std::string targetHost_;
    int targetPort_ = 0;
    std::chrono::microseconds delay_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    std::mutex connectionsMutex_;
    std::list<std::unique_ptr<Connection>> connections_;

    std::atomic<std::int64_t> connectionCount_{0};
    std::atomic<std::int64_t> messagesToServer_{0};
    std::atomic<std::int64_t> messagesToClient_{0};
    std::atomic<std::int64_t> bytesToServer_{0};
    std::atomic<std::int64_t> bytesToClient_{0};
};

} // namespace bench
