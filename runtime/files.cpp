/*
 * Wraps std::filesystem calls in their error_code forms, so failures come back as kFileNone, -1,
 * false or empty text instead of exceptions. The name helpers split path text at the last "/" or
 * "\\" and the last dot. copyFile goes through readStream and writeStream rather than the file
 * system.
 */
#include "runtime/files.h"

#include <filesystem>
#include <system_error>

#include "runtime/stream.h"

namespace fs = std::filesystem;

namespace rt {

int fileType(std::string_view path) {
    std::error_code error;
    const auto status = fs::status(fs::path(path), error);
    if (error) return kFileNone;
    if (fs::is_directory(status)) return kFileFolder;
    // Anything that exists and is not a folder, including devices and sockets, counts as a file.
    if (fs::exists(status)) return kFileRegular;
    return kFileNone;
}

int64_t fileSize(std::string_view path) {
    std::error_code error;
    const auto size = fs::file_size(fs::path(path), error);
    // file_size fails on folders and other non-regular files too, so they also give -1.
    return error ? -1 : static_cast<int64_t>(size);
}

bool copyFile(std::string_view source, std::string_view destination) {
    auto in = readStream(source);
    if (!in) return false;
    auto out = writeStream(destination);
    if (!out) return false;
    try {
        char buffer[64 * 1024];
        for (;;) {
            // Copies in 64 KiB chunks until read returns 0; an exception from either stream, or
            // from close, becomes false.
            const size_t got = in->read(buffer, sizeof buffer);
            if (got == 0) break;
            out->writeBytes(buffer, got);
        }
        out->close();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool deleteFile(std::string_view path) {
    std::error_code error;
    // Refuses folders and missing paths, so this call never removes a folder.
    if (fileType(path) != kFileRegular) return false;
    return fs::remove(fs::path(path), error) && !error;
}

bool createFolder(std::string_view path, bool recurse) {
    std::error_code error;
    // Errors are ignored: only whether a folder is there afterwards decides the result, so an
    // already existing folder also gives true.
    if (recurse) fs::create_directories(fs::path(path), error);
    else fs::create_directory(fs::path(path), error);
    return fileType(path) == kFileFolder;
}

bool deleteFolder(std::string_view path) {
    std::error_code error;
    if (fileType(path) != kFileFolder) return false;
    // fs::remove deletes only an empty folder; a non-empty one fails and gives false.
    return fs::remove(fs::path(path), error) && !error;
}

std::string currentFolder() {
    std::error_code error;
    const auto here = fs::current_path(error);
    return error ? std::string() : here.string();
}

bool changeFolder(std::string_view path) {
    std::error_code error;
    fs::current_path(fs::path(path), error);
    return !error;
}

std::string programFolder() {
    std::error_code error;
    // Reads the Linux /proc link to the executable; where that fails, the current folder is
    // returned instead.
    const auto self = fs::read_symlink("/proc/self/exe", error);
    return error ? currentFolder() : self.parent_path().string();
}

namespace {
size_t lastSeparator(std::string_view path) { return path.find_last_of("/\\"); }
}  // namespace

std::string stripFolder(std::string_view path) {
    const size_t slash = lastSeparator(path);
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string stripExtension(std::string_view path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = lastSeparator(path);
    // A dot before the last separator belongs to a folder name: in "a.d/c" the dot is at 1 and the
    // slash at 3, so the path comes back whole, while "a/.cfg" gives "a/".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::string(path);
    return std::string(path.substr(0, dot));
}

std::string extractExtension(std::string_view path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = lastSeparator(path);
    // "x." has a dot but nothing after it, so it gives empty text, the same as having no
    // extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::string();
    return std::string(path.substr(dot + 1));
}

std::string extractFolder(std::string_view path) {
    const size_t slash = lastSeparator(path);
    // "/x" gives "", the same as a bare name, because its only separator is at 0.
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

}  // namespace rt
