#pragma once
// TCP sockets over IPv4, host-name resolution, and the two network stream protocols:
//   "tcp::host:port"        a stream over a TCP connection (read and write)
//   "http::host[:port]/path" the body of the resource at that URL (read only), fetched with
//                            one HTTP/1.0 GET; only a 200 reply opens.
// initNetworkStreams() registers both with openStream, so copyFile and loadBank read URLs.
//
// Everything a peer sends is hostile: every wait has a timeout, every exchange a deadline (for
// sending and receiving alike), every host-name look-up a time limit and every reply kept in
// memory a size limit (NetLimits). A stream whose peer stops sending, goes
// quiet past the timeout or breaks its announced length throws StreamReadError rather than
// passing a short read off as the end of the data.
//
// Addresses are 32-bit numbers in host order: a.b.c.d is a << 24 | b << 16 | c << 8 | d.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/stream.h"

namespace rt {

inline constexpr uint32_t kLoopbackAddress = 0x7F000001;  // 127.0.0.1

// Limits of every network exchange; process-wide, read at the start of each exchange.
struct NetLimits {
    int connectTimeoutMs = 10000;       // longest wait for a connection to be made
    int resolveTimeoutMs = 10000;       // longest wait for a host name's look-up
    int ioTimeoutMs = 15000;            // longest wait for the next bytes to arrive or to leave
    int64_t deadlineMs = 300000;        // longest whole exchange over one connection
    size_t maxHeaderBytes = 64 * 1024;  // status line and headers of an HTTP reply
    size_t maxReplyBytes = 4 * 1024 * 1024;       // a reply kept whole in memory
    int64_t maxBodyBytes = 1024LL * 1024 * 1024;  // an HTTP body read through a stream
};
NetLimits netLimits();
void setNetLimits(const NetLimits& limits);

// The first IPv4 address of a host name ("localhost", "127.0.0.1"), 0 when it has none. A
// name holding white space, control characters or NUL is refused without a look-up. A dotted
// quad is read as written; any other name is looked up on a worker thread and waited for within
// resolveTimeoutMs: a look-up that takes longer gives 0, with "Host look-up timed out: " + host
// in the debug log (the worker is left to finish on its own).
uint32_t resolveHostName(std::string_view host);

// What looks a name up on resolveHostName's worker: the system's resolver unless replaced (a
// test puts a slow one here). It gets the name and returns the address, 0 for none. An empty
// function restores the system's.
using HostResolver = std::function<uint32_t(const std::string& host)>;
void setHostResolver(HostResolver resolver);

// One TCP socket. Every wait is bounded by NetLimits; the socket closes when the object goes.
class TcpSocket {
public:
    // A new unconnected socket; null when the system gives none.
    static std::shared_ptr<TcpSocket> create();
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    bool bind(uint32_t address, int port);
    // Connects within the connect timeout. Address 0 names no host and is refused.
    bool connect(uint32_t address, int port);
    // Binds to address:port (port 0: any free port) and listens.
    bool listen(uint32_t address, int port, int backlog = 8);
    // The local port, 0 when unbound.
    int localPort() const;
    // The next incoming connection, null when none came within timeoutMs.
    std::shared_ptr<TcpSocket> accept(int timeoutMs);

    // Sends all count bytes; false when the peer is gone or the bytes could not leave in time:
    // every wait is bounded by the io timeout and, with budgetMs of 0 or more, the whole call
    // by budgetMs.
    bool sendAll(const void* buffer, size_t count, int64_t budgetMs = -1);
    // Waits up to timeoutMs for bytes and reads up to count of them. Returns the number read,
    // 0 when the peer closed the connection, -1 on a timeout or an error.
    long receive(void* buffer, size_t count, int timeoutMs);
    // True when something (bytes or the peer's close) can be read within timeoutMs.
    bool waitReadable(int timeoutMs);

    bool isOpen() const { return fd_ >= 0; }
    // Ends the sending direction only; the peer sees the end of the data.
    void shutdownSend();
    void close();

private:
    explicit TcpSocket(int fd) : fd_(fd) {}
    int fd_;
};

// A stream over a connected socket; closing the stream closes the socket. Reads and writes wait
// up to the io timeout and within one deadline for the whole exchange (both from NetLimits when
// the stream is made); a read that runs out of time throws StreamReadError, a write that does
// is short (writeBytes throws StreamWriteError). eof reads ahead, since the end is known only once
// the peer has closed, and so it too waits and may throw.
class SocketStream : public Stream {
public:
    explicit SocketStream(std::shared_ptr<TcpSocket> socket);
    ~SocketStream() override;

    size_t read(void* buffer, size_t count) override;
    size_t write(const void* buffer, size_t count) override;
    bool eof() override;
    void close() override;

    const std::shared_ptr<TcpSocket>& socket() const { return socket_; }
    // Milliseconds left before the exchange's deadline, 0 once it has passed.
    int64_t msLeft() const;

protected:
    // Milliseconds left before the deadline (at least 0), capped at the io timeout.
    int waitBudgetMs() const;
    // Reads what the socket has into buffer: 0 at the peer's close, StreamReadError when
    // nothing came in time.
    size_t receiveSome(void* buffer, size_t count);

    std::shared_ptr<TcpSocket> socket_;
    NetLimits limits_;
    int64_t deadline_;  // steady-clock milliseconds
    bool ended_ = false;
    // Bytes received ahead of the reader (by eof, or past an HTTP reply's headers).
    std::string pending_;
    size_t pendingPos_ = 0;
};

// Connects to host:port and returns a stream over the connection; null on failure.
std::shared_ptr<SocketStream> openTcpStream(std::string_view host, int port);

// Opens "host[:port]/path" (the part after "http::"): sends the GET, reads the status line and
// headers, and returns a stream over the body, or null when there is no connection, the reply
// is not 200, or its headers are malformed or too long. A body with a Content-Length ends there
// (a connection that closes before throws StreamReadError); one without ends at the close. A
// body above maxBodyBytes is refused.
std::shared_ptr<Stream> openHttpStream(std::string_view url);

// Splits "host[:port]" into host and port (defaultPort without one). False for an empty host,
// a port that is not 1..65535 in decimal, or characters that cannot go into a request line.
bool splitHostPort(std::string_view text, int defaultPort, std::string& host, int& port);

// True when the text can stand in an HTTP request line or header: no control characters
// (CR, LF, NUL among them), no space, no DEL.
bool isRequestToken(std::string_view text);

// Registers "tcp::" and "http::" with openStream. Runs once; later calls return at once.
void initNetworkStreams();

}  // namespace rt
