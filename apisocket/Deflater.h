#pragma once

#include <cstddef>
#include <memory>

struct z_stream_s;

// One zlib compression state, kept for many messages: setting up and freeing the state (about a
// quarter of a megabyte) for each message costs more than compressing a small one.
class Deflater {
public:
    Deflater();
    ~Deflater();

    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Compresses data into a complete zlib stream at out, which holds capacity bytes (capacity
    // from compressBound fits any input); the stream is the one zlib's compress() makes. False
    // when the stream does not fit or zlib fails; *length is then left alone.
    bool compress(const char* data, size_t size, char* out, size_t capacity, size_t* length);

private:
    std::unique_ptr<z_stream_s> mStream;
    bool mReady = false;
};
