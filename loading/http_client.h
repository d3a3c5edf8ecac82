#pragma once
// A small HTTP/1.0 client: a multipart form posted in one request (tsendhttp), a file's size by a
// HEAD request (GetRemoteFileSize), and a URL copied to a local file (DownloadFile).
//
// The form is sent with a fixed boundary; every line goes out as 8-bit characters ended by
// CR LF. The reply comes back as text lines, uninterpreted. Whatever a server sends is bounded
// by the runtime's network limits (rt::NetLimits): a reply that goes quiet or grows past the
// limit is abandoned rather than waited for or kept.
//
// What can never go into a request is refused rather than sent: a host or path holding spaces
// or control characters, a file part's content type holding control characters, and form data
// that holds the boundary delimiter line (it would end a part early and let the data forge parts
// of its own). Field and file names are written with
// CR, LF and the double quote as %0D, %0A and %22, so they stay inside their quoted header value.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One part of a form: a text field (mode 0) or a file (mode 1).
class thttpinput {
public:
    int32_t mode = 0;             // 0: a text field; 1: a file
    std::string name;             // the form field's name
    std::string filepath;         // path of the file to send (files only)
    std::string filename;         // filepath without its folders: the name the server sees
    std::string filecontenttype;  // the file part's content type
    std::string value;            // the text field's value
};

// A multipart form and the request that posts it.
class tsendhttp {
public:
    // The boundary declared in the header, and the delimiter line ("--" + boundary) that opens
    // every part; the closing line is the delimiter followed by "--".
    static constexpr std::string_view kBoundary = "---------------------------23281168279961";
    static constexpr std::string_view kDelimiter = "-----------------------------23281168279961";

    // The IPv4 address of host as a × 2^24 + b × 2^16 + c × 2^8 + d, wrapping to a negative
    // number from 128.0.0.0 up; 0 when there is none. A host of digits and dots is read as
    // written (0 with fewer than three dots); any other is looked up.
    static int32_t ressolvename(std::string_view host);

    // Posts the form to host:port at path (starting with "/") and returns the reply's lines:
    // the status line, the headers, an empty entry, then the body's lines, the text after the
    // last LF as the last entry. Empty when no connection could be made (the host's look-up
    // timing out among the causes), when the request cannot be sent safely (see above), or when
    // the reply went quiet past the io timeout, passed the deadline or outgrew maxReplyBytes.
    // Sending and receiving share one deadline from the connection on. A write that fails
    // part-way, a server too slow to take the request before the deadline among the causes,
    // throws rt::StreamWriteError.
    std::vector<std::string> send(std::string_view host, int32_t port, std::string_view path);

    // Appends a text field.
    std::shared_ptr<thttpinput> addinput(std::string_view name, std::string_view value);
    // Appends a file part when path names a regular file; Null (form unchanged) otherwise.
    std::shared_ptr<thttpinput> addfile(std::string_view name, std::string_view path);

    std::vector<std::shared_ptr<thttpinput>> inputs;  // the form's parts, in order of adding
};

// A reply's lines, as send returns them: each ends at an LF, a CR just before it dropped with
// it; the text after the last LF (possibly "") is the last line. Bytes become the characters of
// the same code.
std::vector<std::string> HttpReplyLines(std::string_view reply);

// The content type sent for a file, from its lower-cased extension ("text/plain" by default).
std::string HttpContentType(std::string_view path);

// The size in bytes of a local file, or of the resource at an "http://host[:port]/path" URL by
// a HEAD request (its Content-Length line); -1 when unknown.
int32_t GetRemoteFileSize(std::string_view url);

using DownloadProgress = std::function<void(float fraction)>;

// Copies url (a local path or "http://...") to destination; an empty destination is the
// program's folder plus the URL's file name. Without a progress function: the runtime's file
// copy, through a temporary file beside the destination that replaces it only once the copy is
// complete, so a failed copy leaves any earlier file as it was. With one: chunk bytes at a time,
// the fraction done reported after the 202nd chunk and every 201 after it, and the result 1
// only when exactly the size the server announced arrived (the file is deleted otherwise).
// Returns 1 on success, 0 on failure.
int32_t DownloadFile(std::string_view url, std::string_view destination,
                     const DownloadProgress& progress = {}, int32_t chunk = 4096);

// How a bounded download ended.
enum class DownloadOutcome { Done, Failed, TooLarge };

// DownloadFile without a progress function, for a resource that may be at most maxBytes long
// (a negative maxBytes: no bound of its own). A resource announced as larger is refused before
// its body is read, one that turns out larger is abandoned at the first byte past the bound; in
// both cases, as in every failure, no partial file is left and an earlier file stays as it was.
DownloadOutcome DownloadFileWithin(std::string_view url, std::string_view destination,
                                   int64_t maxBytes);

// x rounded to the nearest integer, halves towards plus infinity (2.5 -> 3, -2.5 -> -2).
int32_t RoundHalfUp(float x);
int32_t DoNothing();
