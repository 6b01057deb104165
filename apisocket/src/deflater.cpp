/*
 * Compresses one complete block per call into a buffer of the caller, keeping a single zlib stream
 * for the object's lifetime. The first call initialises the stream and later ones only reset it,
 * which saves reallocating zlib's state. Calls share that stream, so they must not overlap.
 */
#include "apisocket/Deflater.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

Deflater::Deflater() : mStream(std::make_unique<z_stream_s>())
{
    *mStream = z_stream_s {};
}

Deflater::~Deflater()
{
    if (mReady)
        deflateEnd(mStream.get());
}

bool Deflater::compress(const char* data, size_t size, char* out, size_t capacity, size_t* length)
{
    if (size > UINT_MAX)
        return false;
    if (!mReady) {
        if (deflateInit(mStream.get(), Z_DEFAULT_COMPRESSION) != Z_OK)
            return false;
        mReady = true;
    } else if (deflateReset(mStream.get()) != Z_OK) {
        return false;
    }
    mStream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    mStream->avail_in = static_cast<uInt>(size);
    mStream->next_out = reinterpret_cast<Bytef*>(out);
    mStream->avail_out = static_cast<uInt>(std::min<size_t>(capacity, UINT_MAX));
    // All input must fit in one call: if out is too small, zlib doesn't reach Z_STREAM_END, the
    // result is false and length stays unset.
    if (deflate(mStream.get(), Z_FINISH) != Z_STREAM_END)
        return false;
    *length = size_t(reinterpret_cast<char*>(mStream->next_out) - out);
    return true;
}
