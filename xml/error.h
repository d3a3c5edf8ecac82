#pragma once
// Exceptions of the XML library. what() is the message text, byte for byte.
//
// Every message the library throws is one of these, except reading past the end of the data
// (an empty source, a binary record cut short), which throws rt::StreamReadError, and a failed
// write, which throws rt::StreamWriteError.

#include <stdexcept>
#include <string>

// Base of every message of the XML library.
class xmlError : public std::runtime_error {
public:
    explicit xmlError(const std::string& message) : std::runtime_error(message) {}
};

// Misuse of the tree: moving a root, an index out of range, a move into one's own subtree.
class xmlTreeError : public xmlError {
public:
    using xmlError::xmlError;
};

// A source that cannot be read or a target that cannot be written.
class xmlFileError : public xmlError {
public:
    using xmlError::xmlError;
};

// Malformed text or binary data ("XML Parse Error: ...").
class xmlParseError : public xmlError {
public:
    using xmlError::xmlError;
};
