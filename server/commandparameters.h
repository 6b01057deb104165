#pragma once

#include "arch/JsonNode.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Strict reads of one command's parameters. A required key that is missing, or any key whose
// value is of the wrong kind, makes the first error; reads after it return empty values, so a
// handler reads everything it needs and then calls check() once.
class CommandParameters {
public:
    explicit CommandParameters(const qv::JsonNode& node) : mNode(node) {}

    std::string requiredString(const char* key);
    bool requiredBool(const char* key);
    uint64_t requiredUnsigned(const char* key, uint64_t max = UINT64_MAX);
    std::vector<std::string> requiredStrings(const char* key);
    // The member itself, when it is an object.
    const qv::JsonNode* requiredObject(const char* key);

    std::optional<std::string> optionalString(const char* key);
    std::optional<bool> optionalBool(const char* key);
    std::optional<uint64_t> optionalUnsigned(const char* key, uint64_t max = UINT64_MAX);
    std::optional<int64_t> optionalSigned(const char* key);
    std::optional<double> optionalDouble(const char* key);

    // Booleans must then be true or false; otherwise 0 and 1 pass for them too.
    void refuseNumbersAsBools() { mStrictBools = true; }

    bool ok() const { return mError.empty(); }
    // Refuses the command (throws CommandRefusal) with the first error, if any.
    void check() const;
    const std::string& error() const { return mError; }

private:
    const qv::JsonNode* member(const char* key, bool required);
    void fail(const char* key, const char* expected);

    const qv::JsonNode& mNode;
    std::string mError;
    bool mStrictBools = false;
};
