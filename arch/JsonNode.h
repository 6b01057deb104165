#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

class JsonHandler;

namespace qv {

// A value outside what is permitted: range checks, integer narrowing, an empty required string.
struct JsonOutOfBoundsError : std::logic_error {
    using std::logic_error::logic_error;
};

// Any other JSON error: missing key or path, wrong type or structure, duplicate key, bad text.
struct JsonRuntimeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Range argument of the typed number reads; both ends are included. A default-made range is
// unlimited. The check compares in the value's own type, so NaN never passes a limited range.
template <typename T>
struct ValueRange {
    ValueRange() = default;
    ValueRange(T minValue, T maxValue, bool isUnlimited = false)
        : min(minValue), max(maxValue), unlimited(isUnlimited)
    {
    }

    bool accepts(T value) const { return unlimited || (min <= value && value <= max); }

    T min = std::numeric_limits<T>::lowest();
    T max = std::numeric_limits<T>::max();
    bool unlimited = true;
};

// Orders mapping keys byte-wise, exactly as std::string's own comparison does, but eight bytes
// per step: keys mostly differ early, and parsing large documents spends much of its time here.
struct JsonKeyLess {
    bool operator()(std::string_view a, std::string_view b) const noexcept
    {
        size_t common = std::min(a.size(), b.size());
        size_t i = 0;
        for (; i + 8 <= common; i += 8) {
            uint64_t x;
            uint64_t y;
            std::memcpy(&x, a.data() + i, 8);
            std::memcpy(&y, b.data() + i, 8);
            if (x != y) {
                if constexpr (std::endian::native == std::endian::little)
                    return __builtin_bswap64(x) < __builtin_bswap64(y);
                else
                    return x < y;
            }
        }
        for (; i < common; ++i) {
            if (a[i] != b[i])
                return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
        }
        return a.size() < b.size();
    }
};

template <typename T>
concept JsonNumber = std::is_arithmetic_v<T>;

// One node of a JSON document: a mapping, a sequence or a scalar. Documents built by
// JsonReader keep their nodes, lists, texts and keys in the reader's memory (owner flag 0) and
// are given back all at once with it; every copy owns its nodes, lists and texts.
// Only the reader, copies and moves give a node its content, so no tree is deeper than the
// reader's nesting limit and the recursive copy and destruction stay within a bounded stack.
class JsonNode {
public:
    enum Kind : int32_t { Undefined = 0, Mapping = 1, Sequence = 2, Scalar = 3 };
    enum ScalarTag : int32_t {
        NotScalar = 0,
        Null = 1,
        Bool = 2,
        Integer = 3,
        UnsignedInteger = 4,
        Double = 5,
        String = 6,
    };
    enum ErrorKind : int32_t { OutOfBounds = 0, Runtime = 1 };

    // Members sorted by key (JsonKeyLess), keys unique, found by binary search. A mapping is
    // complete when it is built (reader, copy), so a flat array serves: it costs one
    // allocation per mapping instead of one per member, and iterates as a map would.
    // The views stay valid as long as the node keeps its content.
    using Member = std::pair<std::string_view, JsonNode*>;
    using MappingType = std::span<const Member>;
    using SequenceType = std::span<JsonNode* const>;

    // Returned by failed lookups; which one follows the throw flag of the node asked.
    static const JsonNode sEmptyNode;
    static const JsonNode sEmptyThrowingNode;

    explicit JsonNode(bool throwOnError = false);
    JsonNode(const JsonNode& other);
    JsonNode(JsonNode&& other) noexcept;
    JsonNode& operator=(const JsonNode& other);
    JsonNode& operator=(JsonNode&& other) noexcept;
    ~JsonNode();

    void copyTo(JsonNode& target) const;
    void releaseChildren();
    // Sets the throw flag on this node and every node below it.
    void enableExceptions();

    Kind kind() const { return static_cast<Kind>(mKind); }
    ScalarTag scalarTag() const { return static_cast<ScalarTag>(mScalarTag); }
    bool throwsOnError() const { return mThrowOnError; }
    // Empty for a node of another kind.
    MappingType mapping() const;
    SequenceType sequence() const;

    uint64_t size() const;
    const JsonNode* childByKey(const std::string& key) const;
    JsonNode* childByKey(const std::string& key);
    const JsonNode* childByPath(const std::string& path) const;
    JsonNode* childByPath(const std::string& path);
    const JsonNode& child(const std::string& key) const;
    const JsonNode& childAt(uint64_t index) const;

    // Diagnostic text: "object", "array", the scalar's value, strings quoted without escaping.
    std::string toText() const;

    // Logs the message at Error level and throws it when this node's throw flag is set.
    void reportError(const std::string& message, ErrorKind kind) const;

    // Keyed reads of a mapping member. See the implementation notes below the class.
    template <JsonNumber T>
    bool get(const std::string& key, T& out, std::type_identity_t<ValueRange<T>> range = {}) const;
    bool get(const std::string& key, std::string& out, bool nonEmpty = false) const;
    template <typename T>
    bool get(const std::string& key, std::vector<T>& out) const;
    bool get(const std::string& key, std::map<std::string, std::string>& out) const;

    template <JsonNumber T>
    bool getOr(const std::string& key, T& out, std::type_identity_t<T> defaultIfMissing,
               std::type_identity_t<ValueRange<T>> range = {}) const;
    template <JsonNumber T>
    bool getOr(const std::string& key, T& out, std::type_identity_t<T> defaultIfMissing,
               std::type_identity_t<T> defaultIfNull, std::type_identity_t<ValueRange<T>> range = {}) const;
    bool getOr(const std::string& key, std::string& out, const std::string& defaultIfMissing,
               const std::string& defaultIfNull, bool nonEmpty = false) const;

    template <JsonNumber T>
    bool getRequired(const std::string& key, T& out, std::type_identity_t<ValueRange<T>> range = {}) const;
    bool getRequired(const std::string& key, std::string& out, bool nonEmpty = false) const;

    bool readUIntAt(const std::string& path, const std::string& key, uint32_t& out,
                    ValueRange<uint32_t> range = {}) const;
    bool getRequiredAt(const std::string& path, const std::string& key, std::string& out,
                       bool nonEmpty = false) const;

    // Names used by some readers for the string-map and string-list reads.
    bool readStringMap(const std::string& key, std::map<std::string, std::string>& out) const
    {
        return get(key, out);
    }
    bool readStringList(const std::string& key, std::vector<std::string>& out) const { return get(key, out); }

    // Conversions of this node into a variable.
    template <JsonNumber T>
    void store(T& out) const;
    void store(std::string& out) const;
    template <typename T>
    void store(std::vector<T>& out) const;
    void store(std::map<std::string, std::string>& out) const;

    // Plain accessors: no conversion; a tag mismatch is an assertion and the field is returned anyway.
    // The text is valid as long as this node keeps its content.
    std::string_view asString() const;
    bool asBool() const;
    uint32_t asUInt() const;
    uint64_t asUInt64() const;

private:
    friend class ::JsonHandler;

    const JsonNode* findMember(const std::string& key) const;
    int64_t signedValue() const { return static_cast<int64_t>(mValue); }
    double doubleValue() const;
    bool storeStructureError() const;
    void reportTypeError() const;
    void reportRangeError() const;
    void reportParseKeyError(const std::string& key, const std::exception& error) const;
    void reportMissingKey(const std::string& key) const;
    template <typename Read>
    bool readGuarded(const std::string& key, Read read) const;
    template <std::integral T>
    void storeInteger(T& out) const;
    template <std::floating_point T>
    void storeFloating(T& out) const;

    std::string_view text() const { return {mText, mSize}; }
    void copyContentFrom(const JsonNode& other);
    void moveContentFrom(JsonNode& other) noexcept;
    void destroyContent() noexcept;

    // Small fields and one pointer to the kind's own content (the element list of a Sequence,
    // the member list of a Mapping, the text of a String) keep the many nodes of a large
    // document small. mSize counts the elements, members or text bytes.
    uint8_t mKind = Undefined;
    uint8_t mScalarTag = NotScalar;
    uint8_t mOwnsContent = 1;
    bool mThrowOnError = false;
    uint32_t mSize = 0;
    uint64_t mValue = 0;
    union {
        const char* mText = nullptr;
        const Member* mMembers;
        JsonNode* const* mElements;
    };
};

std::string_view scalarTagName(JsonNode::ScalarTag tag);

// Typed reads. With this node's throw flag clear the member is stored and true returned; any
// error is the member's own (logged, fallback value). With the flag set the store and the range
// or non-empty check run in one guarded block: range errors leave unchanged, anything else is
// rewrapped as "Failed to parse key: ..." and thrown as JsonRuntimeError.

template <typename Read>
bool JsonNode::readGuarded(const std::string& key, Read read) const
{
    if (!mThrowOnError) {
        read(false);
        return true;
    }
    try {
        read(true);
    } catch (const JsonOutOfBoundsError&) {
        throw;
    } catch (const std::exception& error) {
        reportParseKeyError(key, error);
        return false;
    }
    return true;
}

template <JsonNumber T>
bool JsonNode::get(const std::string& key, T& out, std::type_identity_t<ValueRange<T>> range) const
{
    const JsonNode* member = findMember(key);
    if (!member)
        return false;
    return readGuarded(key, [&](bool check) {
        member->store(out);
        if (check && !range.accepts(out))
            reportError("Value out of range.", OutOfBounds);
    });
}

template <typename T>
bool JsonNode::get(const std::string& key, std::vector<T>& out) const
{
    const JsonNode* member = findMember(key);
    if (!member)
        return false;
    return readGuarded(key, [&](bool) { member->store(out); });
}

template <JsonNumber T>
bool JsonNode::getOr(const std::string& key, T& out, std::type_identity_t<T> defaultIfMissing,
                     std::type_identity_t<ValueRange<T>> range) const
{
    if (!findMember(key)) {
        out = defaultIfMissing;
        return false;
    }
    return get(key, out, range);
}

template <JsonNumber T>
bool JsonNode::getOr(const std::string& key, T& out, std::type_identity_t<T> defaultIfMissing,
                     std::type_identity_t<T> defaultIfNull, std::type_identity_t<ValueRange<T>> range) const
{
    const JsonNode* member = findMember(key);
    if (!member) {
        out = defaultIfMissing;
        return false;
    }
    if (member->mScalarTag == Null) {
        out = defaultIfNull;
        return true;
    }
    return get(key, out, range);
}

template <JsonNumber T>
bool JsonNode::getRequired(const std::string& key, T& out, std::type_identity_t<ValueRange<T>> range) const
{
    if (get(key, out, range))
        return true;
    reportMissingKey(key);
    return false;
}

template <JsonNumber T>
void JsonNode::store(T& out) const
{
    if constexpr (std::is_floating_point_v<T>)
        storeFloating(out);
    else
        storeInteger(out);
}

template <std::integral T>
void JsonNode::storeInteger(T& out) const
{
    if (storeStructureError())
        return;
    switch (mScalarTag) {
    case Bool:
        if constexpr (std::is_same_v<T, bool>) {
            out = (mValue & 0xff) != 0;
        } else {
            out = T{};
            reportTypeError();
        }
        return;
    case Integer:
        if constexpr (std::is_same_v<T, bool>)
            out = mValue != 0;
        else if (std::in_range<T>(signedValue()))
            out = static_cast<T>(signedValue());
        else
            reportRangeError();
        return;
    case UnsignedInteger:
        if constexpr (std::is_same_v<T, bool>)
            out = mValue != 0;
        else if (std::in_range<T>(mValue))
            out = static_cast<T>(mValue);
        else
            reportRangeError();
        return;
    case Double:
    case String:
        out = T{};
        reportTypeError();
        return;
    default:
        reportError("Cannot store NULL type.", Runtime);
        return;
    }
}

template <std::floating_point T>
void JsonNode::storeFloating(T& out) const
{
    if (storeStructureError())
        return;
    switch (mScalarTag) {
    case Integer:
        out = static_cast<T>(signedValue());
        return;
    case UnsignedInteger:
        out = static_cast<T>(mValue);
        return;
    case Double: {
        double value = doubleValue();
        // Narrowing a finite double beyond the target's range is undefined; it becomes infinity.
        if (std::isfinite(value) && std::fabs(value) > static_cast<double>(std::numeric_limits<T>::max()))
            out = std::copysign(std::numeric_limits<T>::infinity(), static_cast<T>(value));
        else
            out = static_cast<T>(value);
        return;
    }
    case Bool:
    case String:
        out = T{};
        reportTypeError();
        return;
    default:
        reportError("Cannot store NULL type.", Runtime);
        return;
    }
}

template <typename T>
void JsonNode::store(std::vector<T>& out) const
{
    static_assert(!std::is_same_v<T, bool>, "std::vector<bool> has no element references");
    if (mKind != Sequence) {
        reportError("Cannot store non-sequence value into a sequence type.", Runtime);
        return;
    }
    out.clear();
    out.resize(mSize);
    for (size_t i = 0; i < mSize; ++i)
        mElements[i]->store(out[i]);
}

} // namespace qv
