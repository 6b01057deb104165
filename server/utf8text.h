#pragma once

#include <string>
#include <string_view>

// Whether text is well-formed UTF-8: no overlong forms, surrogates or values past U+10FFFF.
bool isUtf8(std::string_view text);

// text with each byte that is not part of well-formed UTF-8 replaced by U+FFFD, as a UTF-8 reader
// would show it: what is sent as a JSON text must be UTF-8.
std::string utf8Replaced(std::string_view text);

// At most maxBytes of text, cut at a character boundary, with invalid bytes replaced.
std::string utf8Cut(std::string_view text, size_t maxBytes);
