/*
 * Makes repeatable test content and moves whole files in binary mode, so bytes compare exactly.
 */
#include "support/filebytes.h"

#include <boost/filesystem/operations.hpp>

#include <cstdint>
#include <fstream>
#include <iterator>

namespace test_support {

std::string contentOf(const std::string& name, size_t size)
{
    std::string bytes(size, '\0');
    uint32_t state = 2166136261u;
    // Hashes the name into the starting state, so equal names give equal bytes and a shorter size
    // gives a prefix of a longer one.
    for (char c : name)
        state = (state ^ uint8_t(c)) * 16777619u;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = char(state >> 24);
    }
    return bytes;
}

std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

void writeFile(const std::string& path, const std::string& content)
{
    boost::filesystem::create_directories(boost::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

} // namespace test_support
