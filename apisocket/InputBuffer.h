#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Bytes read from a connection ahead of the reader: a whole small frame usually arrives in one
// read, and what the reader does not take yet stays here for the next call (or for the layer
// that takes over the connection, such as TLS).
class InputBuffer {
public:
    explicit InputBuffer(size_t capacity);

    size_t available() const { return mEnd - mBegin; }
    size_t capacity() const { return mCapacity; }

    // Copies and consumes up to length bytes; returns how many.
    size_t take(void* target, size_t length);

    // Where a read may put new bytes, at most capacity(); only while nothing is buffered.
    char* space();
    void filled(size_t length);

    // Bytes a reader took too early go back in front of the buffered ones.
    void putBack(const char* data, size_t length);

    // Everything buffered, leaving the buffer empty.
    std::string takeAll();
    void clear() { mBegin = mEnd = 0; }

private:
    size_t mCapacity;
    std::vector<char> mStorage;
    size_t mBegin = 0;
    size_t mEnd = 0;
};
