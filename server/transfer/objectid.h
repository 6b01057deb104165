#pragma once

#include <string>

// A new opaque id for a destination, manifest or transfer: the prefix and 24 random hexadecimal
// digits, so that ids are never reused within or across runs.
std::string makeObjectId(const char* prefix);
