#pragma once

#include <memory>

// Placeholder until the connection test is built: the result of one test run.
namespace connection_test {
struct Result {
};
using ResultRef = std::shared_ptr<Result>;
} // namespace connection_test
