#pragma once

#include <cstdint>

class Location;

// One value per server connection (address, API control port, user name): Locations that share
// it are asked once. Lives only in memory, as map key and request id.
uint64_t connectionHash(const Location& location);
