#pragma once
// File-system helpers. Paths are text; both "/" and "\\" separate folders in the name helpers.

#include <cstdint>
#include <string>
#include <string_view>

namespace rt {

enum FileKind : int { kFileNone = 0, kFileRegular = 1, kFileFolder = 2 };

// 0 when nothing is there, 1 for a file, 2 for a folder.
int fileType(std::string_view path);
// Size in bytes, -1 when there is no such file.
int64_t fileSize(std::string_view path);
// Copies a file or any readable url (see openStream) to a file path. True on success.
bool copyFile(std::string_view source, std::string_view destination);
bool deleteFile(std::string_view path);
// Makes a folder (and, with recurse, the folders above it). True when it exists afterwards.
bool createFolder(std::string_view path, bool recurse = false);
bool deleteFolder(std::string_view path);

std::string currentFolder();
bool changeFolder(std::string_view path);
// The folder that holds the running program.
std::string programFolder();

// "a/b/c.txt" -> "c.txt"
std::string stripFolder(std::string_view path);
// "a/b/c.txt" -> "a/b/c"; an extension is the text after the last "." of the last name.
std::string stripExtension(std::string_view path);
// "a/b/c.txt" -> "txt"
std::string extractExtension(std::string_view path);
// "a/b/c.txt" -> "a/b"
std::string extractFolder(std::string_view path);

}  // namespace rt
