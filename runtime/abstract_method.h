#pragma once
// The exception thrown when a class leaves an abstract method unimplemented and it is called.

#include <stdexcept>

namespace rt {

class AbstractMethodError : public std::runtime_error {
public:
    AbstractMethodError() : std::runtime_error("Abstract method called") {}
};

}  // namespace rt
