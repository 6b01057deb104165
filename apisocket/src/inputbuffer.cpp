/*
 * Holds received bytes that have not been consumed yet, as the range from mBegin to mEnd in one
 * block of storage. A reader fills the block through space() and then reports the count with
 * filled(), which is only right once the old bytes are used up, since both start at offset 0.
 * Bytes taken too early can be returned to the front with putBack().
 */
#include "apisocket/InputBuffer.h"

#include <algorithm>
#include <cstring>

InputBuffer::InputBuffer(size_t capacity) : mCapacity(capacity) {}

size_t InputBuffer::take(void* target, size_t length)
{
    const size_t count = std::min(length, available());
    if (count == 0)
        return 0;
    std::memcpy(target, mStorage.data() + mBegin, count);
    mBegin += count;
    if (mBegin == mEnd)
        mBegin = mEnd = 0;
    return count;
}

char* InputBuffer::space()
{
    // Allocated on the first read, so idle connections cost nothing.
    if (mStorage.size() < mCapacity)
        mStorage.resize(mCapacity);
    return mStorage.data();
}

void InputBuffer::filled(size_t length)
{
    mBegin = 0;
    mEnd = length;
}

void InputBuffer::putBack(const char* data, size_t length)
{
    if (length == 0)
        return;
    // Room already consumed is reused: with mBegin at 10, returning 4 bytes just moves it to 6.
    if (mBegin >= length) {
        mBegin -= length;
    } else {
        const size_t kept = available();
        if (mStorage.size() < kept + length)
            mStorage.resize(std::max(mCapacity, kept + length));
        // Source and destination can overlap, hence memmove. With mBegin 2, mEnd 6 and 5 returned
        // bytes, the 4 kept ones move to offset 5 and mEnd becomes 9.
        std::memmove(mStorage.data() + length, mStorage.data() + mBegin, kept);
        mBegin = 0;
        mEnd = kept + length;
    }
    std::memcpy(mStorage.data() + mBegin, data, length);
}

std::string InputBuffer::takeAll()
{
    if (available() == 0)
        return std::string();
    std::string bytes(mStorage.data() + mBegin, available());
    clear();
    return bytes;
}
