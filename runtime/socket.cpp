/*
 * Implements IPv4 TCP sockets over non-blocking descriptors whose waits go through poll with a
 * bound, host-name look-up on a detached worker, and the "tcp" and "http" stream protocols built
 * on them. Process-wide NetLimits sit behind a mutex; each SocketStream copies them once and fixes
 * one deadline, which its reads and writes then share. SocketStream serves bytes from pending_
 * before asking the socket, so eof's read-ahead and the body bytes that HttpStream::start receives
 * along with the reply head reach the reader in order. HttpStream limits each read to the
 * announced Content-Length, or counts it against maxBodyBytes. initNetworkStreams registers both
 * protocols with openStream once.
 */
#include "runtime/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "runtime/debug_log.h"
#include "runtime/text.h"

namespace rt {

namespace {

// Guards currentLimits, which starts with NetLimits' default values; readers get a copy, so a
// later setNetLimits never changes an exchange already under way.
std::mutex limitsMutex;
NetLimits currentLimits;

int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

sockaddr_in makeAddress(uint32_t address, int port) {
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<uint16_t>(port));
    where.sin_addr.s_addr = htonl(address);
    return where;
}

// Waits for events on fd for at most timeoutMs (0: just look); false on timeout or error.
bool waitFor(int fd, short events, int timeoutMs) {
    // The end is fixed once, so a poll cut short by a signal retries only for the time still left
    // instead of starting over; a negative timeout counts as 0.
    const int64_t end = steadyMs() + std::max(timeoutMs, 0);
    for (;;) {
        pollfd entry{fd, events, 0};
        const int64_t left = std::max<int64_t>(end - steadyMs(), 0);
        // The remaining milliseconds fit in int because they never exceed the non-negative int
        // timeoutMs.
        const int ready = ::poll(&entry, 1, static_cast<int>(left));
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) return false;
    }
}

}  // namespace

NetLimits netLimits() {
    std::lock_guard lock(limitsMutex);
    return currentLimits;
}

void setNetLimits(const NetLimits& limits) {
    std::lock_guard lock(limitsMutex);
    currentLimits = limits;
}

// Bytes 0 to 32 cover every control character and the space; an empty text passes, so callers that
// need a name test for emptiness themselves.
bool isRequestToken(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 32 || byte == 127) return false;
    }
    return true;
}

namespace {

std::mutex resolverMutex;
HostResolver customResolver;  // empty: the system's

// Only IPv4 stream addresses are asked for; the first AF_INET entry wins and is turned into host
// order, and a failed look-up gives 0.
uint32_t systemResolve(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return 0;
    uint32_t address = 0;
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || !entry->ai_addr) continue;
        address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr);
        break;
    }
    ::freeaddrinfo(found);
    return address;
}

// One look-up, shared by the thread that waits for it and the worker that makes it, so either
// may be the last to let go.
struct Lookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    uint32_t address = 0;
};

}  // namespace

void setHostResolver(HostResolver resolver) {
    std::lock_guard lock(resolverMutex);
    customResolver = std::move(resolver);
}

uint32_t resolveHostName(std::string_view host) {
    if (host.empty() || !isRequestToken(host)) return 0;
    const std::string name(host);
    in_addr numeric{};
    if (::inet_pton(AF_INET, name.c_str(), &numeric) == 1) return ntohl(numeric.s_addr);

    HostResolver resolver;
    {
        std::lock_guard lock(resolverMutex);
        // The resolver is copied under the lock, so a setHostResolver call made while a look-up
        // runs does not affect that look-up.
        resolver = customResolver;
    }
    if (!resolver) resolver = systemResolve;
    // The system's look-up cannot be told to give up: it runs on a worker that is waited for
    // within the limit and otherwise left to finish alone.
    auto lookup = std::make_shared<Lookup>();
    try {
        // The worker gets its own copies of the name and the resolver, since this call may return
        // before the worker runs.
        std::thread([lookup, resolver = std::move(resolver), name] {
            uint32_t address = 0;
            try {
                address = resolver(name);
            } catch (...) {
                address = 0;  // a look-up that fails finds nothing
            }
            // The result and the finished flag are set under the mutex before notify_all, so the
            // waiter's predicate cannot miss them.
            std::lock_guard lock(lookup->mutex);
            lookup->address = address;
            lookup->finished = true;
            lookup->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // std::thread throws system_error when no thread can be started; the name is then treated
        // as having no address.
        return 0;  // no thread to look the name up on
    }
    std::unique_lock lock(lookup->mutex);
    const auto limit = std::chrono::milliseconds(std::max(netLimits().resolveTimeoutMs, 0));
    // The predicate covers spurious wake-ups and a worker that finished before this wait began. A
    // negative resolveTimeoutMs becomes 0, which only checks whether the worker has already
    // finished.
    if (!lookup->done.wait_for(lock, limit, [&] { return lookup->finished; })) {
        if (DebugLogEnabled()) DebugLog("Host look-up timed out: " + name);
        return 0;
    }
    return lookup->address;
}

bool splitHostPort(std::string_view text, int defaultPort, std::string& host, int& port) {
    port = defaultPort;
    // The last colon is taken. Example: "localhost:8080" gives host "localhost" and port 8080;
    // "localhost" alone keeps defaultPort.
    const size_t colon = text.rfind(':');
    std::string_view name = text;
    if (colon != std::string_view::npos) {
        const std::string_view digits = text.substr(colon + 1);
        // At most five digits keep value at or below 99999, so it cannot overflow before the range
        // check below.
        if (digits.empty() || digits.size() > 5) return false;
        int value = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        port = value;
        name = text.substr(0, colon);
    }
    // With defaultPort 0 a text without a port fails here, because port must be 1 to 65535.
    if (name.empty() || !isRequestToken(name) || port < 1 || port > 65535) return false;
    host = std::string(name);
    return true;
}

// ---- TcpSocket --------------------------------------------------------------------------------

std::shared_ptr<TcpSocket> TcpSocket::create() {
    // Non-blocking from the start, so connect, send, recv and accept never block; every wait
    // happens in waitFor with a timeout.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    // The constructor is private, so make_shared cannot reach it and the object is built with new.
    return std::shared_ptr<TcpSocket>(new TcpSocket(fd));
}

TcpSocket::~TcpSocket() {
    close();
}

bool TcpSocket::bind(uint32_t address, int port) {
    if (fd_ < 0 || port < 0 || port > 65535) return false;
    const sockaddr_in where = makeAddress(address, port);
    return ::bind(fd_, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0;
}

bool TcpSocket::connect(uint32_t address, int port) {
    if (fd_ < 0 || address == 0 || port < 1 || port > 65535) return false;
    const sockaddr_in where = makeAddress(address, port);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0) return true;
    // A non-blocking connect normally reports EINPROGRESS; the attempt goes on in the background
    // and is waited for below.
    if (errno != EINPROGRESS && errno != EINTR) return false;
    if (!waitFor(fd_, POLLOUT, netLimits().connectTimeoutMs)) return false;
    int error = 0;
    socklen_t size = sizeof error;
    // Once the socket is writable, SO_ERROR holds the connect's outcome: 0 means it succeeded,
    // anything else is the reason it failed.
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return false;
    return error == 0;
}

bool TcpSocket::listen(uint32_t address, int port, int backlog) {
    if (fd_ < 0) return false;
    const int yes = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    return bind(address, port) && ::listen(fd_, backlog) == 0;
}

int TcpSocket::localPort() const {
    if (fd_ < 0) return 0;
    sockaddr_in where{};
    socklen_t size = sizeof where;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&where), &size) != 0) return 0;
    return ntohs(where.sin_port);
}

std::shared_ptr<TcpSocket> TcpSocket::accept(int timeoutMs) {
    if (fd_ < 0 || !waitFor(fd_, POLLIN, timeoutMs)) return nullptr;
    // Accepted sockets are made non-blocking and close-on-exec as well, so they keep the same wait
    // rules as sockets from create.
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::shared_ptr<TcpSocket>(new TcpSocket(fd));
}

bool TcpSocket::sendAll(const void* buffer, size_t count, int64_t budgetMs) {
    const auto* bytes = static_cast<const char*>(buffer);
    const int ioTimeout = netLimits().ioTimeoutMs;
    // An end of -1 means no overall budget; only the io timeout bounds each wait.
    const int64_t end = budgetMs >= 0 ? steadyMs() + budgetMs : -1;
    while (count > 0) {
        int timeout = ioTimeout;
        if (end >= 0) {
            const int64_t left = end - steadyMs();
            if (left <= 0) return false;  // out of time, even for a peer that still takes bytes
            // Each wait takes the smaller of what is left of the budget and the io timeout.
            // Example: 800 ms left with a 15000 ms timeout gives an 800 ms wait.
            timeout = static_cast<int>(std::min<int64_t>(left, ioTimeout));
        }
        if (fd_ < 0) return false;
        const ssize_t sent = ::send(fd_, bytes, count, MSG_NOSIGNAL);
        if (sent > 0) {
            bytes += sent;
            count -= static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd_, POLLOUT, timeout))
            continue;
        // A send of 0 bytes, a timed-out wait or any other error ends the call with false; bytes
        // already sent are not taken back.
        return false;
    }
    return true;
}

long TcpSocket::receive(void* buffer, size_t count, int timeoutMs) {
    if (fd_ < 0) return -1;
    if (count == 0) return 0;
    const int64_t end = steadyMs() + std::max(timeoutMs, 0);
    for (;;) {
        // Reads before waiting, so bytes that have already arrived come back without a poll; the
        // timeout is counted from the call's start.
        const ssize_t got = ::recv(fd_, buffer, count, 0);
        if (got >= 0) return static_cast<long>(got);
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        const int64_t left = end - steadyMs();
        if (left <= 0 || !waitFor(fd_, POLLIN, static_cast<int>(left))) return -1;
    }
}

bool TcpSocket::waitReadable(int timeoutMs) {
    return fd_ >= 0 && waitFor(fd_, POLLIN, timeoutMs);
}

void TcpSocket::shutdownSend() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

void TcpSocket::close() {
    if (fd_ >= 0) ::close(fd_);
    // fd_ is set to -1 on every call, so closing twice or destroying a closed socket does nothing.
    fd_ = -1;
}

// ---- SocketStream -----------------------------------------------------------------------------

SocketStream::SocketStream(std::shared_ptr<TcpSocket> socket)
    : socket_(std::move(socket)),
      limits_(netLimits()),
      deadline_(steadyMs() + limits_.deadlineMs) {}

SocketStream::~SocketStream() {
    close();
}

// Example: a deadline 2000 ms away gives 2000, and a deadline already passed gives 0.
int64_t SocketStream::msLeft() const {
    return std::max<int64_t>(deadline_ - steadyMs(), 0);
}

int SocketStream::waitBudgetMs() const {
    // Example: 2000 ms left and ioTimeoutMs 15000 gives 2000; with 300000 ms left it gives 15000.
    return static_cast<int>(std::min<int64_t>(msLeft(), limits_.ioTimeoutMs));
}

size_t SocketStream::receiveSome(void* buffer, size_t count) {
    if (ended_ || count == 0 || !socket_) return 0;
    const long got = socket_->receive(buffer, count, waitBudgetMs());
    if (got < 0) throw StreamReadError();
    // After the peer's close, ended_ makes later calls return 0 without touching the socket again.
    if (got == 0) ended_ = true;
    return static_cast<size_t>(got);
}

size_t SocketStream::read(void* buffer, size_t count) {
    // Bytes read ahead are handed out first, and one call never mixes them with new socket data.
    if (pendingPos_ < pending_.size()) {
        const size_t got = std::min(count, pending_.size() - pendingPos_);
        std::memcpy(buffer, pending_.data() + pendingPos_, got);
        pendingPos_ += got;
        return got;
    }
    return receiveSome(buffer, count);
}

size_t SocketStream::write(const void* buffer, size_t count) {
    // Sending shares the exchange's deadline with receiving: a peer that takes the bytes a few
    // at a time cannot hold the exchange open past it.
    if (!socket_ || !socket_->sendAll(buffer, count, msLeft())) return 0;
    // sendAll either sends everything or fails, so the result is all bytes or 0, and writeBytes
    // turns 0 into StreamWriteError.
    return count;
}

bool SocketStream::eof() {
    if (pendingPos_ < pending_.size()) return false;
    if (ended_ || !socket_ || !socket_->isOpen()) return true;
    // Read ahead: the end is known only once the peer has closed.
    pending_.resize(4096);
    pendingPos_ = 0;
    try {
        pending_.resize(receiveSome(pending_.data(), pending_.size()));
    } catch (...) {
        // Clearing drops the 4096 placeholder bytes, so a read after the exception does not hand
        // them out as data.
        pending_.clear();
        throw;
    }
    // pending_ is empty only when receiveSome returned 0, which means the peer closed.
    return pending_.empty();
}

void SocketStream::close() {
    if (socket_) socket_->close();
    ended_ = true;
}

std::shared_ptr<SocketStream> openTcpStream(std::string_view host, int port) {
    const uint32_t address = resolveHostName(host);
    if (address == 0) return nullptr;
    auto socket = TcpSocket::create();
    if (!socket || !socket->connect(address, port)) return nullptr;
    return std::make_shared<SocketStream>(std::move(socket));
}

// ---- HTTP -------------------------------------------------------------------------------------

namespace {

// The body of one HTTP reply. Content-Length, when given, is where the body ends; without it the
// body ends at the close, and at maxBodyBytes at most.
class HttpStream : public SocketStream {
public:
    // Sends nothing; start must succeed before read or eof is used.
    HttpStream(std::shared_ptr<TcpSocket> socket) : SocketStream(std::move(socket)) {}

    // Sends the request and reads the reply's head; false when the reply is not a usable 200.
    bool start(std::string_view host, std::string_view path);

    size_t read(void* buffer, size_t count) override {
        if (remaining_ == 0 || count == 0) return 0;
        // With a known length, a read never asks for bytes past the body. Example: remaining_ 10
        // and count 4096 ask for 10.
        if (remaining_ > 0) count = static_cast<size_t>(std::min<int64_t>(remaining_, count));
        const size_t got = SocketStream::read(buffer, count);
        if (got == 0) {
            // A close before the announced length throws rather than passing the short body off as
            // complete.
            if (remaining_ > 0) throw StreamReadError();  // closed before its announced end
            return 0;
        }
        received_ += static_cast<int64_t>(got);
        if (remaining_ > 0)
            remaining_ -= static_cast<int64_t>(got);
        else if (received_ > limits_.maxBodyBytes)
            throw StreamReadError();
        return got;
    }
    bool eof() override {
        if (remaining_ == 0) return true;
        // A read either delivers bytes or throws, so with bytes still announced the body cannot be
        // at its end.
        if (remaining_ > 0) return false;  // a read delivers or throws
        return SocketStream::eof();
    }
    int64_t size() override { return length_; }

private:
    int64_t length_ = -1;     // Content-Length, -1 when the reply gives none
    int64_t remaining_ = -1;  // bytes of the body still to come, -1 when unknown
    int64_t received_ = 0;
};

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

bool HttpStream::start(std::string_view host, std::string_view path) {
    const std::string request =
        "GET " + std::string(path) + " HTTP/1.0\r\nHost: " + std::string(host) + "\r\n\r\n";
    if (!socket_->sendAll(request.data(), request.size(), msLeft())) return false;

    // The head: up to the first empty line, within maxHeaderBytes.
    std::string head;
    size_t headEnd = std::string::npos;
    size_t bodyStart = 0;
    char chunk[4096];
    while (headEnd == std::string::npos) {
        // The head must end within maxHeaderBytes; the receive size below stops head from growing
        // past that limit.
        if (head.size() >= limits_.maxHeaderBytes) return false;
        const size_t want = std::min(sizeof chunk, limits_.maxHeaderBytes - head.size());
        size_t got;
        try {
            got = receiveSome(chunk, want);
        } catch (const StreamReadError&) {
            return false;
        }
        if (got == 0) return false;  // closed inside the head
        // The scan starts three bytes back, so a blank line split between two receives is still
        // found.
        const size_t from = head.size() >= 3 ? head.size() - 3 : 0;
        head.append(chunk, got);
        for (size_t at = head.find('\n', from); at != std::string::npos;
             at = head.find('\n', at + 1)) {
            // An empty line: LF LF or LF CR LF.
            if (at >= 1 && head[at - 1] == '\n') {
                // headEnd marks the first LF of the blank line, so lines below holds the status
                // line and headers without the blank line; bodyStart is just past it.
                headEnd = at - 1, bodyStart = at + 1;
                break;
            }
            if (at >= 2 && head[at - 1] == '\r' && head[at - 2] == '\n') {
                headEnd = at - 2, bodyStart = at + 1;
                break;
            }
        }
    }
    // Body bytes that came in with the head are kept as pending_ for the first reads.
    pending_ = head.substr(bodyStart);
    pendingPos_ = 0;

    std::string_view lines(head.data(), headEnd);
    const size_t statusEnd = lines.find('\n');
    // Example: "HTTP/1.1 200 OK" has a space at 8, "200" at 9 and a space at 12; "HTTP/1.0 200"
    // with no reason text passes too.
    const std::string_view status = trim(lines.substr(0, statusEnd));
    // "HTTP/1.x 200 ..."
    if (status.size() < 12 || status.substr(0, 7) != "HTTP/1." || status[8] != ' ' ||
        status.substr(9, 3) != "200" || (status.size() > 12 && status[12] != ' '))
        return false;
    lines = statusEnd == std::string_view::npos ? std::string_view() : lines.substr(statusEnd + 1);
    while (!lines.empty()) {
        const size_t end = lines.find('\n');
        const std::string_view line = lines.substr(0, end);
        lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = trim(line.substr(0, colon));
        const std::string_view value = trim(line.substr(colon + 1));
        if (equalsIgnoreCase(name, "Content-Length")) {
            // Up to 18 digits keep the value below 10^18, well inside int64_t, so it cannot
            // overflow.
            if (value.empty() || value.size() > 18) return false;
            int64_t length = 0;
            for (const char c : value) {
                if (c < '0' || c > '9') return false;
                length = length * 10 + (c - '0');
            }
            // A repeated Content-Length is accepted only when it carries the same value.
            if (length_ >= 0 && length != length_) return false;  // two different lengths
            if (length > limits_.maxBodyBytes) return false;
            length_ = length;
        } else if (equalsIgnoreCase(name, "Transfer-Encoding")) {
            if (!equalsIgnoreCase(value, "identity")) return false;  // not decoded here
        }
    }
    // remaining_ starts at the announced length, or -1 when none is given, which lets read count
    // against maxBodyBytes instead.
    remaining_ = length_;
    if (length_ >= 0 && pending_.size() > static_cast<size_t>(length_))
        pending_.resize(static_cast<size_t>(length_));  // bytes past the body are not ours
    return true;
}

}  // namespace

std::shared_ptr<Stream> openHttpStream(std::string_view url) {
    const size_t slash = url.find('/');
    // Example: "localhost:8080/a/b" gives path "/a/b" and host part "localhost:8080"; with no
    // slash the path is "/".
    const std::string_view path = slash == std::string_view::npos ? "/" : url.substr(slash);
    std::string host;
    int port = 80;
    if (!splitHostPort(url.substr(0, slash), 80, host, port) || !isRequestToken(path))
        return nullptr;
    const uint32_t address = resolveHostName(host);
    if (address == 0) return nullptr;
    auto socket = TcpSocket::create();
    if (!socket || !socket->connect(address, port)) return nullptr;
    auto stream = std::make_shared<HttpStream>(std::move(socket));
    // The Host header repeats the host part exactly as written, port included.
    const std::string hostHeader(url.substr(0, slash));
    if (!stream->start(hostHeader, path)) return nullptr;
    return stream;
}

void initNetworkStreams() {
    static std::once_flag once;
    // call_once makes repeated and concurrent calls register each protocol only once.
    std::call_once(once, [] {
        registerStreamProtocol("tcp",
                               [](std::string_view rest, bool, bool) -> std::shared_ptr<Stream> {
                                   std::string host;
                                   int port = 0;
                                   if (!splitHostPort(rest, 0, host, port)) return nullptr;
                                   return openTcpStream(host, port);
                               });
        registerStreamProtocol(
            "http", [](std::string_view rest, bool, bool writeable) -> std::shared_ptr<Stream> {
                if (writeable) return nullptr;  // nothing is uploaded through this stream
                return openHttpStream(rest);
            });
    });
}

}  // namespace rt
