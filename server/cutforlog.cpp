/*
 * Shortens over-long text at a character boundary before it is logged.
 */
#include "server/cutforlog.h"

namespace {
constexpr size_t kLoggedBytes = 80;
} // namespace

std::string cutForLog(const std::string& outside)
{
    if (outside.size() <= kLoggedBytes)
        return outside;
    // If byte 80 continues a two-byte character, the cut moves to 79 and drops it whole.
    size_t cut = kLoggedBytes;
    // Never half a UTF-8 character.
    while (cut > 0 && (static_cast<unsigned char>(outside[cut]) & 0xC0) == 0x80)
        --cut;
    return outside.substr(0, cut) + "...(" + std::to_string(outside.size()) + " bytes)";
}
