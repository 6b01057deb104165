/*
 * Checks and repairs UTF-8 text through one shared step: sequenceLength measures the sequence at a
 * position, and the loops of isUtf8 and utf8Cut advance by its result. A result of 0 ends the
 * check with false, while the cut puts in U+FFFD and moves on one byte. utf8Replaced is the cut
 * without a limit.
 */
#include "server/utf8text.h"

#include <algorithm>

namespace {

// The length of the well-formed sequence at text[at], 0 when there is none.
size_t sequenceLength(std::string_view text, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing past U+10FFFF
    } else {
        return 0;
    }
    // The length is tested first, so no byte past the end is read: E2 82 at the end needs 3 bytes,
    // has 2 and gives 0.
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    }
    return length;
}

} // namespace

bool isUtf8(std::string_view text)
{
    for (size_t at = 0; at < text.size();) {
        const size_t length = sequenceLength(text, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

std::string utf8Replaced(std::string_view text)
{
    return utf8Cut(text, std::string_view::npos);
}

std::string utf8Cut(std::string_view text, size_t maxBytes)
{
    static const std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string result;
    result.reserve(std::min(text.size(), maxBytes));
    for (size_t at = 0; at < text.size();) {
        const size_t length = sequenceLength(text, at);
        const std::string_view piece = length ? text.substr(at, length) : kReplacement;
        // A piece goes in whole or not at all: with maxBytes 4 and two 3-byte characters, 3 + 3
        // exceeds 4 and the result stays at 3 bytes.
        if (result.size() + piece.size() > maxBytes)
            break;
        result += piece;
        // Invalid bytes are passed one at a time: E2 82 41 gives two replacements, then A.
        at += length ? length : 1;
    }
    return result;
}
