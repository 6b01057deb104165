#pragma once

#include <cstddef>
#include <string>

namespace test_support {

// Bytes that differ from file to file and along each file, so a mix-up or a short copy shows.
std::string contentOf(const std::string& name, size_t size);
// The whole file, or "" when it cannot be read.
std::string readFile(const std::string& path);
// Writes the file, making its folders first.
void writeFile(const std::string& path, const std::string& content);

} // namespace test_support
