#pragma once

#include <stdexcept>
#include <string>

namespace zx::velmorant {

// Every transport failure of an API connection; the message is shown to the user.
class APIError : public std::runtime_error {
public:
    explicit APIError(const std::string& message) : std::runtime_error(message) {}
    APIError(const APIError& other) = default;
};

} // namespace zx::velmorant
