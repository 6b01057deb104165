#pragma once

#include <cstddef>
#include <string>

namespace qv {

// Overwrites a secret in memory in a way the compiler cannot drop. For a string the whole buffer
// is cleared, spare capacity included (a moved-from or shortened string keeps old bytes there),
// and the string is left empty with its buffer, so that a later assignment reuses clean memory.
void wipeSecret(std::string& secret);
void wipeSecret(void* data, size_t size);

} // namespace qv
