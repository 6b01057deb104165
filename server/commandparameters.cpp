/*
 * Reads typed values out of a JSON object and remembers the first thing that is wrong. Every read
 * goes through member, which finds nothing once an error is set, so later reads fall through to
 * their empty values. The required forms of booleans and unsigned numbers add a presence check and
 * leave the type check to the optional forms. check turns the remembered error into a
 * CommandRefusal, which the dispatcher answers. Until then a returned value may be just a
 * placeholder.
 */
#include "server/commandparameters.h"

#include "server/commandresult.h"

namespace {

bool isScalar(const qv::JsonNode& node, qv::JsonNode::ScalarTag tag)
{
    return node.kind() == qv::JsonNode::Scalar && node.scalarTag() == tag;
}

bool isNumber(const qv::JsonNode& node)
{
    return isScalar(node, qv::JsonNode::Integer) || isScalar(node, qv::JsonNode::UnsignedInteger)
        || isScalar(node, qv::JsonNode::Double);
}

} // namespace

// With an error already set this returns null even for a key that exists, which is what keeps the
// first error from being replaced.
const qv::JsonNode* CommandParameters::member(const char* key, bool required)
{
    if (!ok())
        return nullptr;
    const qv::JsonNode* node = mNode.childByKey(key);
    if (!node && required)
        mError = std::string("Missing parameter \"") + key + "\".";
    return node;
}

// Overwrites mError without looking, so call it only after member has returned a node; that proves
// no error was set yet.
void CommandParameters::fail(const char* key, const char* expected)
{
    mError = std::string("Invalid parameter \"") + key + "\": " + expected + " expected.";
}

std::string CommandParameters::requiredString(const char* key)
{
    const qv::JsonNode* node = member(key, true);
    if (!node)
        return {};
    if (!isScalar(*node, qv::JsonNode::String)) {
        fail(key, "a string");
        return {};
    }
    return std::string(node->asString());
}

// The first lookup only reports a missing key; optionalBool then looks again and checks the type.
// The false after a failure means nothing until check() has passed.
bool CommandParameters::requiredBool(const char* key)
{
    if (!member(key, true))
        return false;
    return optionalBool(key).value_or(false);
}

uint64_t CommandParameters::requiredUnsigned(const char* key, uint64_t max)
{
    if (!member(key, true))
        return 0;
    return optionalUnsigned(key, max).value_or(0);
}

std::vector<std::string> CommandParameters::requiredStrings(const char* key)
{
    const qv::JsonNode* node = member(key, true);
    std::vector<std::string> texts;
    if (!node)
        return texts;
    if (node->kind() != qv::JsonNode::Sequence) {
        fail(key, "an array of strings");
        return texts;
    }
    for (const qv::JsonNode* item : node->sequence()) {
        // One wrong item drops the whole list, so no caller gets the part read before it.
        if (!isScalar(*item, qv::JsonNode::String)) {
            fail(key, "an array of strings");
            return {};
        }
        texts.emplace_back(item->asString());
    }
    return texts;
}

// The pointer leads into the node given to the constructor and is valid no longer than that node.
const qv::JsonNode* CommandParameters::requiredObject(const char* key)
{
    const qv::JsonNode* node = member(key, true);
    if (node && node->kind() != qv::JsonNode::Mapping) {
        fail(key, "an object");
        return nullptr;
    }
    return node;
}

std::optional<std::string> CommandParameters::optionalString(const char* key)
{
    const qv::JsonNode* node = member(key, false);
    if (!node)
        return std::nullopt;
    if (!isScalar(*node, qv::JsonNode::String)) {
        fail(key, "a string");
        return std::nullopt;
    }
    return std::string(node->asString());
}

std::optional<bool> CommandParameters::optionalBool(const char* key)
{
    const qv::JsonNode* node = member(key, false);
    if (!node)
        return std::nullopt;
    if (isScalar(*node, qv::JsonNode::Bool))
        return node->asBool();
    // Unless strict, 0 reads as false and 1 as true; 2 is refused.
    if (!mStrictBools && isScalar(*node, qv::JsonNode::UnsignedInteger) && node->asUInt64() <= 1)
        return node->asUInt64() == 1;
    fail(key, "a boolean");
    return std::nullopt;
}

std::optional<uint64_t> CommandParameters::optionalUnsigned(const char* key, uint64_t max)
{
    const qv::JsonNode* node = member(key, false);
    if (!node)
        return std::nullopt;
    // The tag is tested before the value is read. With a max of 10, 10 passes and 11 is refused,
    // as are strings and fractions.
    if (!isScalar(*node, qv::JsonNode::UnsignedInteger) || node->asUInt64() > max) {
        fail(key, max == UINT64_MAX ? "an unsigned integer" : "an unsigned integer in range");
        return std::nullopt;
    }
    return node->asUInt64();
}

std::optional<int64_t> CommandParameters::optionalSigned(const char* key)
{
    const qv::JsonNode* node = member(key, false);
    if (!node)
        return std::nullopt;
    // Whole numbers come under two tags, so the unsigned ones are accepted up to INT64_MAX:
    // 9223372036854775807 passes, 9223372036854775808 does not.
    const bool integer = isScalar(*node, qv::JsonNode::Integer)
        || (isScalar(*node, qv::JsonNode::UnsignedInteger) && node->asUInt64() <= uint64_t(INT64_MAX));
    if (!integer) {
        fail(key, "an integer");
        return std::nullopt;
    }
    int64_t value = 0;
    mNode.get(key, value);
    return value;
}

std::optional<double> CommandParameters::optionalDouble(const char* key)
{
    const qv::JsonNode* node = member(key, false);
    if (!node)
        return std::nullopt;
    if (!isNumber(*node)) {
        fail(key, "a number");
        return std::nullopt;
    }
    // get converts from whichever of the three number tags the node has, so 5 reads as 5.0.
    double value = 0;
    mNode.get(key, value);
    return value;
}

void CommandParameters::check() const
{
    if (!ok())
        throw CommandRefusal{CommandResult::failure(mError)};
}
