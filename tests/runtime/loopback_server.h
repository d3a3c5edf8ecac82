#pragma once
// A tiny HTTP server on 127.0.0.1 for tests. It listens on a free port, serves at most
// maxConnections connections one after another on its own thread, and stops by itself once they
// are served or its time limit has passed (or when the object goes). For each connection it
// reads one request (the head and, with a Content-Length, the body; within a size cap and the
// time limit), asks the handler for the reply, sends it and closes the connection.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/socket.h"

namespace testing_support {

class LoopbackServer {
public:
    struct Reply {
        std::string bytes;  // sent as they are; empty: the connection closes without a reply
        int holdMs = 0;     // wait this long before replying (a slow server)
        int trickleMs = 0;  // send the reply a byte at a time, this long apart (a slower one)
    };
    using Handler = std::function<Reply(const std::string& request, LoopbackServer& server)>;

    LoopbackServer(Handler handler, int maxConnections, int timeLimitMs = 10000)
        : handler_(std::move(handler)),
          maxConnections_(maxConnections),
          end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeLimitMs)) {
        listener_ = rt::TcpSocket::create();
        if (!listener_ || !listener_->listen(rt::kLoopbackAddress, 0)) return;
        port_ = listener_->localPort();
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackServer() { stop(); }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

    // The requests received so far, in order.
    std::vector<std::string> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // Waits until the server has stopped (all connections served or time up).
    void join() {
        if (thread_.joinable()) thread_.join();
    }
    void stop() {
        stopping_ = true;
        join();
    }
    // For handlers: true when another connection is waiting to be accepted within waitMs.
    bool connectionWaiting(int waitMs) { return listener_->waitReadable(waitMs); }

private:
    int msLeft() const {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end_ - std::chrono::steady_clock::now());
        return left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }

    void serve() {
        for (int served = 0; served < maxConnections_ && !stopping_;) {
            if (msLeft() == 0) break;
            auto connection = listener_->accept(std::min(50, msLeft()));
            if (!connection) continue;
            ++served;
            const std::string request = readRequest(*connection);
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
            }
            const Reply reply = handler_(request, *this);
            for (int held = 0; held < reply.holdMs && !stopping_ && msLeft() > 0; held += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (reply.trickleMs > 0) {
                for (size_t k = 0; k < reply.bytes.size() && !stopping_ && msLeft() > 0; ++k) {
                    if (!connection->sendAll(&reply.bytes[k], 1)) break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(reply.trickleMs));
                }
            } else if (!reply.bytes.empty()) {
                connection->sendAll(reply.bytes.data(), reply.bytes.size());
            }
            connection->close();
        }
        listener_->close();
    }

    // The head up to the empty line, then Content-Length bytes of body when there is one.
    std::string readRequest(rt::TcpSocket& connection) {
        constexpr size_t kCap = 4 * 1024 * 1024;
        std::string request;
        size_t wanted = std::string::npos;
        char block[4096];
        while (request.size() < kCap && msLeft() > 0 && !stopping_) {
            if (wanted == std::string::npos) {
                const size_t headEnd = request.find("\r\n\r\n");
                if (headEnd != std::string::npos) {
                    wanted = headEnd + 4 + contentLength(request.substr(0, headEnd));
                }
            }
            if (wanted != std::string::npos && request.size() >= wanted) break;
            const long got = connection.receive(block, sizeof block, std::min(100, msLeft()));
            if (got == 0) break;
            if (got > 0) request.append(block, static_cast<size_t>(got));
        }
        return request;
    }

    static size_t contentLength(const std::string& head) {
        const size_t at = head.find("\r\nContent-Length: ");
        if (at == std::string::npos) return 0;
        return static_cast<size_t>(std::strtoul(head.c_str() + at + 18, nullptr, 10));
    }

    Handler handler_;
    int maxConnections_;
    std::chrono::steady_clock::time_point end_;
    std::shared_ptr<rt::TcpSocket> listener_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// An HTTP/1.0 reply with a status and a body, and a Content-Length unless told otherwise.
inline std::string HttpReply(const std::string& body, const std::string& status = "200 OK",
                             bool withLength = true) {
    std::string reply = "HTTP/1.0 " + status + "\r\n";
    if (withLength) reply += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return reply + "\r\n" + body;
}

// Restores the network limits in force when it was made.
class NetLimitsScope {
public:
    explicit NetLimitsScope(const rt::NetLimits& limits) : saved_(rt::netLimits()) {
        rt::setNetLimits(limits);
    }
    ~NetLimitsScope() { rt::setNetLimits(saved_); }

private:
    rt::NetLimits saved_;
};

}  // namespace testing_support
