/*
 * Turns error numbers into message text, converts between UTF-8 and wide strings, decodes base64
 * and makes random letter strings. Both conversions share one code point check and give up with an
 * empty string at the first bad unit; wideToUtf8 tells that apart from empty input through ok. The
 * error functions put the number before the message, in hexadecimal for errno values and in
 * decimal for resolver codes.
 */
#include "arch/TextUtil.h"

#include <netdb.h>

#include <array>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>

namespace {

std::string errorPrefix(int code)
{
    char prefix[40];
    std::snprintf(prefix, sizeof prefix, "(Error code 0x%x) ", static_cast<unsigned>(code));
    return prefix;
}

std::string strerrorText(int code)
{
    char buffer[2048];
    // GNU strerror_r: returns a pointer that may or may not be the buffer.
    return strerror_r(code, buffer, sizeof buffer);
}

constexpr std::array<signed char, 256> makeBase64Table()
{
    std::array<signed char, 256> table{};
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    return table;
}

// Built at compile time, so concurrent first use cannot race.
constexpr std::array<signed char, 256> kBase64Table = makeBase64Table();

bool isValidCodePoint(uint32_t c)
{
    // D800 to DFFF are the UTF-16 surrogates, which are not characters by themselves, and 10FFFF
    // is the last code point.
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

void appendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // U+00E9 gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC gives E2 82 AC: the top 4 bits, then two groups of 6.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Reads one UTF-8 sequence at bytes[i]; false on a malformed, overlong or truncated one.
bool readUtf8(const unsigned char* bytes, size_t count, size_t& i, uint32_t& c)
{
    const unsigned char lead = bytes[i];
    size_t extra = 0;
    uint32_t minimum = 0;
    if (lead < 0x80) {
        c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        // minimum is the smallest code point that needs this length. C0 80 decodes to 0, which is
        // below 0x80, so it is refused as overlong.
        c = lead & 0x1F, extra = 1, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        c = lead & 0x0F, extra = 2, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        c = lead & 0x07, extra = 3, minimum = 0x10000;
    } else {
        return false;
    }
    // Needs i < count on entry, or the unsigned subtraction would wrap. It comes before the loop
    // so that no byte past the end is read.
    if (count - i - 1 < extra)
        return false;
    for (size_t k = 1; k <= extra; ++k) {
        const unsigned char next = bytes[i + k];
        if ((next & 0xC0) != 0x80)
            return false;
        c = (c << 6) | (next & 0x3F);
    }
    // i moves on even if the value is then refused, which does no harm because utf8ToWide stops at
    // the first false.
    i += extra + 1;
    return c >= minimum && isValidCodePoint(c);
}

} // namespace

std::string errnoText()
{
    // Copied first, since the calls that build the text may change errno.
    const int code = errno;
    return errorPrefix(code) + strerrorText(code);
}

std::string systemErrorText(int code)
{
    // 0 stands for the current errno; resolverErrorText relies on this.
    if (code == 0)
        code = errno;
    std::string text = strerrorText(code);
    // glibc answers unknown numbers with "Unknown error <n>".
    if (text.empty() || text.rfind("Unknown error", 0) == 0)
        text = "Unknown error";
    return errorPrefix(code) + text;
}

std::string resolverErrorText(int code)
{
    // With EAI_SYSTEM the real cause is in errno, so nothing that could change errno may run
    // before this call.
    if (code == EAI_SYSTEM)
        return systemErrorText(0);
    char prefix[40];
    std::snprintf(prefix, sizeof prefix, "(Error code %d) ", code);
    return prefix + std::string(gai_strerror(code));
}

std::string wideToUtf8(const wchar_t* text, size_t count, bool* ok)
{
    if (ok)
        *ok = false;
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        // wchar_t has 32 bits on Linux, so one element is one code point and no surrogate pairs
        // need joining.
        const uint32_t c = static_cast<uint32_t>(text[i]);
        if (!isValidCodePoint(c))
            return std::string();
        appendUtf8(out, c);
    }
    if (ok)
        *ok = true;
    return out;
}

std::wstring utf8ToWide(const char* bytes, size_t count)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes);
    std::wstring out;
    size_t i = 0;
    while (i < count) {
        uint32_t c = 0;
        if (!readUtf8(data, count, i, c))
            return std::wstring();
        out += static_cast<wchar_t>(c);
    }
    return out;
}

std::string randomLetters()
{
    static std::mutex lock;
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> letter('a', 'z');
    std::string text(32, 'a');
    // Held for the whole loop, because each draw changes the state of the generator that all
    // threads share.
    std::lock_guard<std::mutex> guard(lock);
    for (char& c : text)
        c = static_cast<char>(letter(generator));
    return text;
}

bool base64Decode(const char* input, size_t length, unsigned char* output, size_t expectedSize)
{
    if (length % 4 != 0)
        return false;
    if (length == 0)
        return expectedSize == 0;
    // Each group of 4 characters gives 3 bytes, less one for each trailing '='. Length 8 ending in
    // "==" gives 6 - 2 = 4. Nothing is written to output unless this equals expectedSize.
    size_t size = length / 4 * 3;
    if (input[length - 1] == '=')
        --size;
    if (input[length - 2] == '=')
        --size;
    if (size != expectedSize)
        return false;

    size_t written = 0;
    for (size_t group = 0; group < length; group += 4) {
        uint32_t bits = 0;
        for (size_t k = 0; k < 4; ++k) {
            const unsigned char c = static_cast<unsigned char>(input[group + k]);
            const int value = c == '=' ? 0 : kBase64Table[c];
            bits = (bits << 6) | static_cast<uint32_t>(value);
        }
        // Takes the 24 bits from the top byte down and stops at size, which drops the padding.
        // "TQ==" gives bits 0x4D0000 and size 1, so only 0x4D is written.
        for (int shift = 16; shift >= 0 && written < size; shift -= 8)
            output[written++] = static_cast<unsigned char>(bits >> shift);
    }
    return true;
}

void initUtf8PathLocale()
{
}
