#pragma once

#include <cstddef>
#include <string>

// Texts of error numbers, each starting "(Error code 0x<hex>) ".
std::string errnoText();                 // the current errno with its strerror text
std::string systemErrorText(int code);   // code 0 means the current errno; "Unknown error" when the system has none
std::string resolverErrorText(int code); // getaddrinfo's EAI_* codes (negative, printed signed); EAI_SYSTEM uses errno

// Wide text exists only at interfaces that need it. On Linux wchar_t holds one code point, so the
// count is in code points. Invalid input (surrogates, values past U+10FFFF, bad UTF-8) gives an
// empty result.
std::string wideToUtf8(const wchar_t* text, size_t count, bool* ok = nullptr);
std::wstring utf8ToWide(const char* bytes, size_t count);

// 32 letters 'a'..'z' for unique temporary names. Safe to call from several threads.
std::string randomLetters();

// Decodes standard base64 with '=' padding into output, which must hold expectedSize bytes.
// False (nothing written) when the length is not a multiple of 4 or the decoded size differs
// from expectedSize. Characters outside the alphabet decode as zero bits.
bool base64Decode(const char* input, size_t length, unsigned char* output, size_t expectedSize);

// Start-up step. POSIX paths are narrow byte strings that we treat as UTF-8 throughout, so there
// is nothing to convert; kept so that the start-up sequence reads the same on every platform.
void initUtf8PathLocale();
