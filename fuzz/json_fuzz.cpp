// Parses the input, writes the document and parses the text again: the two trees must be
// equal. Malformed input must only ever produce a parse error.
#include "arch/JsonReader.h"
#include "arch/JsonWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

using qv::JsonNode;

bool isInteger(const JsonNode& node)
{
    return node.scalarTag() == JsonNode::Integer || node.scalarTag() == JsonNode::UnsignedInteger;
}

// "-0" reads as Integer 0 and is written "0", which reads back as UnsignedInteger 0.
bool sameInteger(const JsonNode& a, const JsonNode& b)
{
    bool aNegative = a.scalarTag() == JsonNode::Integer && static_cast<int64_t>(a.asUInt64()) < 0;
    bool bNegative = b.scalarTag() == JsonNode::Integer && static_cast<int64_t>(b.asUInt64()) < 0;
    return aNegative == bNegative && a.asUInt64() == b.asUInt64();
}

// A number beyond the double range reads as infinity, which the writer writes as null.
bool isNonFinite(const JsonNode& node)
{
    double value = 0;
    if (node.scalarTag() == JsonNode::Double)
        node.store(value);
    return !std::isfinite(value);
}

// The reader's normal-precision number conversion may miss the written shortest form by a
// unit in the last place; below the smallest normal double that unit no longer shrinks.
bool sameDouble(const JsonNode& a, const JsonNode& b)
{
    double x = 0;
    double y = 0;
    a.store(x);
    b.store(y);
    const double magnitude = std::max(std::fabs(x), std::numeric_limits<double>::min());
    return x == y || std::fabs(x - y) <= 4 * magnitude * std::numeric_limits<double>::epsilon();
}

bool sameTree(const JsonNode& a, const JsonNode& b)
{
    if (a.kind() != b.kind())
        return false;
    if (a.kind() == JsonNode::Mapping) {
        if (a.size() != b.size())
            return false;
        auto other = b.mapping().begin();
        for (const auto& [key, value] : a.mapping()) {
            if (key != other->first || !sameTree(*value, *other->second))
                return false;
            ++other;
        }
        return true;
    }
    if (a.kind() == JsonNode::Sequence) {
        if (a.size() != b.size())
            return false;
        for (uint64_t i = 0; i < a.size(); ++i) {
            if (!sameTree(*a.sequence()[i], *b.sequence()[i]))
                return false;
        }
        return true;
    }
    if (a.kind() != JsonNode::Scalar)
        return true;
    if (isInteger(a) && isInteger(b))
        return sameInteger(a, b);
    if (isNonFinite(a))
        return b.scalarTag() == JsonNode::Null;
    if (a.scalarTag() != b.scalarTag())
        return false;
    switch (a.scalarTag()) {
    case JsonNode::Bool:
        return a.asBool() == b.asBool();
    case JsonNode::Double:
        return sameDouble(a, b);
    case JsonNode::String:
        return a.asString() == b.asString();
    default:
        return true;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    JsonReader first;
    if (!first.parse(std::string(reinterpret_cast<const char*>(data), size)))
        return 0;
    JsonWriter writer;
    writer.writeNode(*first.root());
    JsonReader second;
    if (!second.parse(writer.getString()) || !sameTree(*first.root(), *second.root()))
        std::abort();
    // A deep copy must be equal as well, and independent of the reader.
    qv::JsonNode copy(*first.root());
    if (!sameTree(copy, *second.root()))
        std::abort();
    return 0;
}
