#pragma once

#include <cstdint>
#include <string>

namespace zx::velmorant {

// Opaque ids that a server gives a transfer and a manifest; passed and compared as text.
using TransferId = std::string;
using ManifestId = std::string;

// The symbolic-link options of a Location, sent unchanged as "symlinkOptions".
using CopyLinksFlags = uint32_t;

} // namespace zx::velmorant
