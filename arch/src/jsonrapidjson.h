#pragma once

// The one way into RapidJSON for the base library: its internal checks become non-fatal
// assertions of our logger instead of assert(). Include this header before (instead of) any
// RapidJSON header.
#include "arch/Logger.h"

#ifdef RAPIDJSON_ASSERT
#error "RapidJSON was included before arch/src/jsonrapidjson.h"
#endif
#define RAPIDJSON_ASSERT(condition) ZX_ASSERT(condition)

#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
