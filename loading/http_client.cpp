#include "loading/http_client.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "runtime/debug_log.h"
#include "runtime/files.h"
#include "runtime/socket.h"
#include "runtime/stream.h"
#include "runtime/text.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";

void logMessage(std::string_view text) {
    if (rt::DebugLogEnabled()) rt::DebugLog(text);
}

// A name for a quoted header value: CR, LF and '"' percent-encoded, as browsers send them, so a
// name can neither end its header line nor its quotes. Works on the 8-bit bytes sent.
std::string quotedName(std::string_view text) {
    std::string bytes = rt::textToLatin1(text);
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else if (c == '"')
            out += "%22";
        else
            out += c;
    }
    return out;
}

// True when the file holds needle anywhere; a file that cannot be read counts as holding it.
bool fileHolds(const std::string& path, std::string_view needle) {
    auto in = rt::FileStream::open(path, true, false);
    if (!in) return true;
    std::string window;  // the tail of the last block, so a needle across two blocks is found
    char block[4096];
    for (;;) {
        const size_t got = in->read(block, sizeof block);
        if (got == 0) return false;
        window.append(block, got);
        if (window.find(needle) != std::string::npos) return true;
        window.erase(0, window.size() - std::min(window.size(), needle.size() - 1));
    }
}

// Reads a reply whole into memory, within the network limits and the deadline of the exchange
// the stream carries (which sending the request has already used part of). False when it went
// quiet past the io timeout, passed the deadline or outgrew maxReplyBytes.
bool receiveReply(rt::SocketStream& stream, std::string& reply) {
    const size_t maxReplyBytes = rt::netLimits().maxReplyBytes;
    char block[4096];
    for (;;) {
        if (stream.msLeft() <= 0) return false;
        size_t got = 0;
        try {
            got = stream.read(block, sizeof block);
        } catch (const rt::StreamReadError&) {
            return false;
        }
        if (got == 0) return true;
        if (reply.size() + got > maxReplyBytes) return false;
        reply.append(block, got);
    }
}

// Gathers a request's small pieces into larger writes: each write of a few bytes would otherwise
// wait on the peer's acknowledgement of the one before (Nagle's rule against delayed ACKs).
class RequestWriter {
public:
    explicit RequestWriter(rt::Stream& out) : out_(out) {}
    void put(const void* bytes, size_t count) {
        buffer_.append(static_cast<const char*>(bytes), count);
        if (buffer_.size() >= kFlushBytes) flush();
    }
    void put(std::string_view bytes) { put(bytes.data(), bytes.size()); }
    // Sends what is gathered; a failed write throws rt::StreamWriteError.
    void flush() {
        out_.writeBytes(buffer_.data(), buffer_.size());
        buffer_.clear();
    }

private:
    static constexpr size_t kFlushBytes = 64 * 1024;
    rt::Stream& out_;
    std::string buffer_;
};

// Copies exactly count bytes of the file to the request in 4096-byte blocks. False when the
// file ends early or cannot be opened; a failed write throws rt::StreamWriteError.
bool sendFileBytes(RequestWriter& out, const std::string& path, int64_t count) {
    auto in = rt::FileStream::open(path, true, false);
    if (!in) return false;
    char block[4096];
    while (count > 0) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(count, sizeof block));
        const size_t got = in->read(block, want);
        if (got == 0) return false;
        out.put(block, got);
        count -= static_cast<int64_t>(got);
    }
    return true;
}

// One part's bytes before its data: the delimiter line and the part's header lines.
struct PartPlan {
    std::string head;
    std::string value;  // a field's value (8-bit); unused for files
    int64_t fileSize = 0;
    const thttpinput* input = nullptr;
};

// Writes the request: the head, the parts and the closing line. False when a form file no longer
// holds the bytes counted for it (a shorter one would leave the server waiting for the rest of a
// body it was promised); a failed write throws rt::StreamWriteError.
bool sendRequest(rt::Stream& stream, std::string_view host, std::string_view path, int64_t length,
                 const std::vector<PartPlan>& plan, const std::string& closing) {
    RequestWriter out(stream);
    std::string header;
    header.append("POST http://").append(host).append(path).append(" HTTP/1.0").append(kLineEnd);
    header.append("Host: ").append(host).append(kLineEnd);
    header.append("User-Agent: Zorvik").append(kLineEnd);
    header.append("Content-Type: multipart/form-data; boundary=")
        .append(tsendhttp::kBoundary)
        .append(kLineEnd);
    header.append("Content-Length: ").append(rt::intToText(length)).append(kLineEnd);
    header.append(kLineEnd);
    out.put(header);
    for (const PartPlan& part : plan) {
        out.put(part.head);
        if (part.input->mode == 1) {
            if (!sendFileBytes(out, part.input->filepath, part.fileSize)) return false;
        } else {
            out.put(part.value);
        }
        out.put(kLineEnd);
    }
    out.put(closing);
    out.flush();
    return true;
}

}  // namespace

std::vector<std::string> HttpReplyLines(std::string_view reply) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at = reply.find('\n'); at != std::string_view::npos; at = reply.find('\n', start)) {
        size_t end = at;
        if (end > start && reply[end - 1] == '\r') --end;
        lines.push_back(rt::latin1ToText(reply.substr(start, end - start)));
        start = at + 1;
    }
    lines.push_back(rt::latin1ToText(reply.substr(start)));
    return lines;
}

int32_t tsendhttp::ressolvename(std::string_view host) {
    const bool numeric = std::all_of(host.begin(), host.end(),
                                     [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
    if (!numeric) return static_cast<int32_t>(rt::resolveHostName(host));
    if (std::count(host.begin(), host.end(), '.') < 3) return 0;
    uint32_t parts[4] = {0, 0, 0, 0};
    size_t part = 0;
    for (const char c : host) {
        if (c == '.') {
            if (++part == 4) break;
            continue;
        }
        parts[part] = parts[part] * 10u + static_cast<uint32_t>(c - '0');
    }
    const uint32_t address = (parts[0] << 24) + (parts[1] << 16) + parts[2] * 256u + parts[3];
    return static_cast<int32_t>(address);
}

std::shared_ptr<thttpinput> tsendhttp::addinput(std::string_view name, std::string_view value) {
    auto input = std::make_shared<thttpinput>();
    input->mode = 0;
    input->name = name;
    input->value = value;
    inputs.push_back(input);
    return input;
}

std::string HttpContentType(std::string_view path) {
    const std::string extension = rt::toLower(rt::extractExtension(path));
    struct Entry {
        std::string_view extension, type;
    };
    static constexpr Entry kTypes[] = {
        {"gif", "image/gif"},       {"png", "image/png"},       {"jpg", "image/jpg"},
        {"jpeg", "image/jpg"},      {"bmp", "image/bmp"},       {"txt", "text/txt"},
        {"htm", "text/htm"},        {"html", "text/html"},      {"doc", "text/doc"},
        {"css", "text/css"},        {"exe", "application/exe"}, {"zip", "application/zip"},
        {"rar", "application/rar"},
    };
    for (const Entry& entry : kTypes)
        if (entry.extension == extension) return std::string(entry.type);
    return "text/plain";
}

std::shared_ptr<thttpinput> tsendhttp::addfile(std::string_view name, std::string_view path) {
    if (rt::fileType(path) != rt::kFileRegular) return nullptr;
    if (!rt::FileStream::open(std::string(path), true, false)) return nullptr;  // unreadable
    auto input = std::make_shared<thttpinput>();
    input->mode = 1;
    input->name = name;
    input->filepath = path;
    input->filename = rt::stripFolder(path);
    input->filecontenttype = HttpContentType(path);
    inputs.push_back(input);
    return input;
}

std::vector<std::string> tsendhttp::send(std::string_view host, int32_t port,
                                         std::string_view path) {
    if (host.empty() || path.empty() || !rt::isRequestToken(host) || !rt::isRequestToken(path)) {
        logMessage("HTTP request refused: host or path holds spaces or control characters");
        return {};
    }

    // The parts and the body length, worked out before anything is sent.
    std::vector<PartPlan> plan;
    plan.reserve(inputs.size());
    int64_t length = 0;
    for (const auto& input : inputs) {
        if (!input) continue;
        PartPlan part;
        part.input = input.get();
        part.head.append(kDelimiter).append(kLineEnd);
        part.head.append("Content-Disposition: form-data; name=\"").append(quotedName(input->name));
        if (input->mode == 1) {
            part.head.append("\"; filename=\"").append(quotedName(input->filename)).append("\"");
            part.head.append(kLineEnd);
            // The content type stands unquoted in its header line: one that could end the line
            // is refused, as no encoding would be read back by the server.
            const std::string type = rt::textToLatin1(input->filecontenttype);
            if (std::any_of(type.begin(), type.end(), [](char c) {
                    const auto byte = static_cast<unsigned char>(c);
                    return byte < 32 || byte == 127;
                })) {
                logMessage("HTTP request refused: a file's content type holds control characters");
                return {};
            }
            part.head.append("Content-Type: ").append(type);
            part.head.append(kLineEnd).append(kLineEnd);
            part.fileSize = rt::fileSize(input->filepath);
            if (part.fileSize < 0 || fileHolds(input->filepath, kDelimiter)) {
                logMessage("HTTP request refused: a form file is gone or holds the form boundary");
                return {};
            }
            length += part.fileSize;
        } else {
            part.head.append("\"").append(kLineEnd).append(kLineEnd);
            part.value = rt::textToLatin1(input->value);
            if (part.value.find(kDelimiter) != std::string::npos) {
                logMessage("HTTP request refused: a form value holds the form boundary");
                return {};
            }
            length += static_cast<int64_t>(part.value.size());
        }
        length += static_cast<int64_t>(part.head.size() + kLineEnd.size());
        plan.push_back(std::move(part));
    }
    std::string closing;
    closing.append(kDelimiter).append("--").append(kLineEnd).append(kLineEnd);
    length += static_cast<int64_t>(closing.size());

    // The connection: a socket bound to any local port, connected to the host.
    auto socket = rt::TcpSocket::create();
    if (!socket) return {};
    const uint32_t address = static_cast<uint32_t>(ressolvename(host));
    if (address == 0 && rt::DebugLogEnabled())
        rt::DebugLog("HTTP request failed: no address for " + std::string(host));
    if (!socket->bind(0, 0) || address == 0 || !socket->connect(address, port)) {
        socket->close();
        return {};
    }

    // One deadline, from here, for the whole exchange: sending the request and reading the reply.
    rt::SocketStream stream(socket);
    try {
        if (!sendRequest(stream, host, path, length, plan, closing)) {
            logMessage("HTTP request abandoned: a form file shrank while it was sent");
            stream.close();
            return {};
        }
    } catch (const rt::StreamWriteError&) {
        logMessage(stream.msLeft() == 0 ? "HTTP request abandoned: the exchange passed its deadline"
                                        : "HTTP request abandoned: the server stopped taking it");
        stream.close();
        throw;
    }

    std::string reply;
    const bool complete = receiveReply(stream, reply);
    stream.close();
    if (!complete) {
        logMessage("HTTP reply abandoned: too slow or too long");
        return {};
    }
    return HttpReplyLines(reply);
}

int32_t GetRemoteFileSize(std::string_view url) {
    if (url.find("http://") == std::string_view::npos) {
        const int64_t size = rt::fileSize(url);
        return size > INT32_MAX ? -1 : static_cast<int32_t>(size);
    }
    std::string rest(url);
    for (size_t at = rest.find("http://"); at != std::string::npos; at = rest.find("http://", at))
        rest.erase(at, 7);
    const size_t slash = rest.find('/');
    if (slash == std::string::npos) return -1;
    const std::string hostText = rest.substr(0, slash);
    const std::string path = rest.substr(slash);
    std::string host;
    int port = 80;
    if (!rt::splitHostPort(hostText, 80, host, port) || !rt::isRequestToken(path)) return -1;

    auto stream = rt::openTcpStream(host, port);
    if (!stream) return -1;
    const std::string request = "HEAD " + path + " HTTP/1.0\r\nHost: " + hostText + "\r\n\r\n";
    std::string reply;
    if (stream->write(request.data(), request.size()) != request.size() ||
        !receiveReply(*stream, reply)) {
        stream->close();
        return -1;
    }
    stream->close();
    for (const std::string& line : HttpReplyLines(reply)) {
        if (line.find("Content-Length:") == std::string::npos) continue;
        std::string_view value = std::string_view(line).substr(line.find(':') + 1);
        while (!value.empty() && static_cast<unsigned char>(value.front()) <= ' ')
            value.remove_prefix(1);
        return rt::textToInt(value);
    }
    return -1;
}

namespace {

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Puts a finished temporary file in the destination's place; false (and the temporary file
// gone) when it cannot.
bool replaceWith(const std::string& temporary, const std::string& destination) {
    std::error_code error;
    std::filesystem::rename(temporary, destination, error);
    if (!error) return true;
    rt::deleteFile(temporary);
    return false;
}

// The stream form of url: every "\\" made "/", then "://" made "::" ("http://h/p" -> "http::h/p").
std::string sourceOf(std::string_view url) {
    return replaceAll(replaceAll(std::string(url), "\\", "/"), "://", "::");
}

// Where a download goes: destination, or the program's folder plus the source's file name.
std::string targetOf(const std::string& source, std::string_view destination) {
    if (!destination.empty()) return std::string(destination);
    return rt::programFolder() + "/" + rt::stripFolder(source);
}

// Copies source to the file temporary, at most maxBytes of it (negative: no bound). The stream's
// announced size is checked before anything is read, the bytes counted as they come.
DownloadOutcome copyWithin(const std::string& source, const std::string& temporary,
                           int64_t maxBytes) {
    auto in = rt::readStream(source);
    if (!in) return DownloadOutcome::Failed;
    if (maxBytes >= 0 && in->size() > maxBytes) return DownloadOutcome::TooLarge;
    auto out = rt::writeStream(temporary);
    if (!out) return DownloadOutcome::Failed;
    std::vector<char> block(64 * 1024);
    int64_t copied = 0;
    try {
        for (;;) {
            const size_t got = in->read(block.data(), block.size());
            if (got == 0) break;
            copied += static_cast<int64_t>(got);
            if (maxBytes >= 0 && copied > maxBytes) {
                out->close();
                return DownloadOutcome::TooLarge;
            }
            out->writeBytes(block.data(), got);
        }
        out->close();
    } catch (const std::exception&) {
        out->close();
        return DownloadOutcome::Failed;
    }
    return DownloadOutcome::Done;
}

}  // namespace

DownloadOutcome DownloadFileWithin(std::string_view url, std::string_view destination,
                                   int64_t maxBytes) {
    rt::initNetworkStreams();
    const std::string source = sourceOf(url);
    const std::string target = targetOf(source, destination);
    // The bytes go to a temporary file first, which takes the destination's place only once it
    // is complete: a failed download neither leaves a partial file nor destroys an earlier one.
    const std::string temporary = target + ".part";
    const DownloadOutcome outcome = copyWithin(source, temporary, maxBytes);
    if (outcome != DownloadOutcome::Done) {
        rt::deleteFile(temporary);
        return outcome;
    }
    return replaceWith(temporary, target) ? DownloadOutcome::Done : DownloadOutcome::Failed;
}

int32_t DownloadFile(std::string_view url, std::string_view destination,
                     const DownloadProgress& progress, int32_t chunk) {
    if (!progress) return DownloadFileWithin(url, destination, -1) == DownloadOutcome::Done ? 1 : 0;
    rt::initNetworkStreams();
    const std::string source = sourceOf(url);
    const std::string target = targetOf(source, destination);
    const std::string temporary = target + ".part";

    if (chunk < 1) {
        logMessage("DownloadFile: a chunk must be at least one byte");
        return 0;
    }
    const int32_t expected = GetRemoteFileSize(url);
    if (expected == -1) return 0;
    auto in = rt::readStream(source);
    if (!in) return 0;
    auto out = rt::writeStream(temporary);
    if (!out) return 0;

    std::vector<char> buffer(static_cast<size_t>(chunk));
    int64_t written = 0;
    int counter = 0;
    try {
        while (!in->eof()) {
            const size_t got = in->read(buffer.data(), buffer.size());
            try {
                out->writeBytes(buffer.data(), got);
            } catch (const rt::StreamWriteError&) {
                break;
            }
            written += static_cast<int64_t>(got);
            // More than was announced can never end well: stop rather than keep reading.
            if (written > expected) break;
            const float fraction = expected > 0 ? static_cast<float>(written) / expected : 1.0f;
            if (counter > 200) {
                progress(fraction);
                counter = 0;
            }
            ++counter;
        }
    } catch (...) {
        in->close();
        out->close();
        rt::deleteFile(temporary);
        throw;
    }
    in->close();
    out->close();
    if (rt::fileSize(temporary) != expected) {
        rt::deleteFile(temporary);
        return 0;
    }
    return replaceWith(temporary, target) ? 1 : 0;
}

int32_t RoundHalfUp(float x) {
    const double rounded = std::floor(static_cast<double>(x) + 0.5);
    if (std::isnan(rounded)) return 0;
    if (rounded >= 2147483647.0) return INT32_MAX;
    if (rounded <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(rounded);
}

int32_t DoNothing() {
    return 0;
}
