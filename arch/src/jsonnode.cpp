/*
 * Implements a JSON tree node that is either a mapping, a sequence, a scalar or undefined, with
 * its copying, lookup and typed reading. A node either owns its children and text on the heap or
 * refers to memory of the reader that built it, and mOwnsContent decides what destruction frees.
 * Lookups lead to a child, whose store() converts the value. Failures in store() and the get
 * methods go through reportError(), which logs and, if the node has exceptions enabled, throws;
 * otherwise the caller gets a return value or an unchanged or empty output.
 */
#include "arch/JsonNode.h"

#include "arch/Logger.h"


#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

namespace qv {

// Shared results for failed child() and childAt() lookups, one for each error mode, so that a read
// chained onto the missing node throws or stays quiet as the node searched would.
const JsonNode JsonNode::sEmptyNode(false);
const JsonNode JsonNode::sEmptyThrowingNode(true);

std::string_view scalarTagName(JsonNode::ScalarTag tag)
{
    // Indexed by the tag's value, so the order must follow ScalarTag from NotScalar to String.
    static constexpr std::string_view names[] = {"NotScalar", "Null",   "Bool",  "Integer",
                                                 "UnsignedInteger", "Double", "String"};
    if (tag < JsonNode::NotScalar || tag > JsonNode::String)
        return {};
    return names[tag];
}

JsonNode::JsonNode(bool throwOnError) : mThrowOnError(throwOnError) {}

JsonNode::JsonNode(const JsonNode& other)
    : mKind(other.mKind), mScalarTag(other.mScalarTag), mThrowOnError(other.mThrowOnError), mValue(other.mValue)
{
    copyContentFrom(other);
}

JsonNode::JsonNode(JsonNode&& other) noexcept
{
    moveContentFrom(other);
}

JsonNode& JsonNode::operator=(const JsonNode& other)
{
    if (&other != this)
        other.copyTo(*this);
    return *this;
}

JsonNode& JsonNode::operator=(JsonNode&& other) noexcept
{
    if (&other == this)
        return *this;
    // Take the source first: it may be one of our own descendants, which releasing would delete.
    JsonNode taken(std::move(other));
    // Has to run while mKind still describes the old content, because that selects how it is
    // freed.
    destroyContent();
    moveContentFrom(taken);
    return *this;
}

JsonNode::~JsonNode()
{
    destroyContent();
}

// Gives this node (kind and scalar fields already set, no content yet) its own copy of the
// other node's lists, texts and nodes. On a failed allocation nothing is left behind.
void JsonNode::copyContentFrom(const JsonNode& other)
{
    // A copy owns its content even when the source lies in a reader's memory, so it can outlive
    // that reader.
    mOwnsContent = 1;
    mSize = 0;
    mText = nullptr;
    if (other.mSize == 0)
        return;
    if (mKind == Sequence) {
        // The slots start as null: if copying a child throws, destroyContent() deletes all mSize
        // slots, and deleting null does nothing.
        auto* elements = new JsonNode*[other.mSize]();
        mElements = elements;
        mSize = other.mSize;
        try {
            for (uint32_t i = 0; i < mSize; ++i)
                elements[i] = new JsonNode(*other.mElements[i]);
        } catch (...) {
            destroyContent();
            throw;
        }
    } else if (mKind == Mapping) {
        // The member list and all its keys share one block.
        size_t keyBytes = 0;
        for (const Member& member : other.mapping())
            keyBytes += member.first.size();
        // Two members with the keys "id" and "name" take 2 * sizeof(Member) + 6 bytes. The members
        // come first because they need alignment and the characters do not.
        void* block = ::operator new(other.mSize * sizeof(Member) + keyBytes);
        auto* members = static_cast<Member*>(block);
        char* keys = static_cast<char*>(block) + other.mSize * sizeof(Member);
        for (uint32_t i = 0; i < other.mSize; ++i) {
            std::string_view key = other.mMembers[i].first;
            std::memcpy(keys, key.data(), key.size());
            // The key views point into this block, not into the source. Values stay null until the
            // second loop, so that a cleanup halfway through is valid.
            new (&members[i]) Member(std::string_view(keys, key.size()), nullptr);
            keys += key.size();
        }
        mMembers = members;
        mSize = other.mSize;
        try {
            for (uint32_t i = 0; i < mSize; ++i)
                members[i].second = new JsonNode(*other.mMembers[i].second);
        } catch (...) {
            destroyContent();
            throw;
        }
    } else {
        // Texts carry no terminating NUL; mSize is their length.
        auto* bytes = new char[other.mSize];
        std::memcpy(bytes, other.mText, other.mSize);
        mText = bytes;
        mSize = other.mSize;
    }
}

// Takes the other node's content and leaves it Undefined; this node has no content yet.
void JsonNode::moveContentFrom(JsonNode& other) noexcept
{
    mKind = other.mKind;
    mScalarTag = other.mScalarTag;
    // Ownership moves along unchanged: a node moved out of reader-built content still depends on
    // the reader's memory. Only a copy makes it independent.
    mOwnsContent = other.mOwnsContent;
    mThrowOnError = other.mThrowOnError;
    mSize = other.mSize;
    mValue = other.mValue;
    // The text, element and member pointers share one storage, so this transfers whichever of them
    // the kind uses.
    mText = other.mText;

    other.mKind = Undefined;
    other.mScalarTag = NotScalar;
    other.mOwnsContent = 1;
    other.mThrowOnError = false;
    other.mSize = 0;
    other.mValue = 0;
    other.mText = nullptr;
}

// Frees according to mKind, so the kind must still match the content. Pointer and size are reset,
// which makes a second call harmless, but the kind stays: a container becomes an empty one.
void JsonNode::destroyContent() noexcept
{
    // Reader-built content goes with the reader's memory.
    if (mOwnsContent == 1) {
        if (mKind == Sequence) {
            for (uint32_t i = 0; i < mSize; ++i)
                delete mElements[i];
            delete[] mElements;
            mElements = nullptr;
        } else if (mKind == Mapping) {
            for (uint32_t i = 0; i < mSize; ++i)
                delete mMembers[i].second;
            ::operator delete(const_cast<Member*>(mMembers));
            mMembers = nullptr;
        } else {
            delete[] mText;
        }
    }
    mText = nullptr;
    mSize = 0;
}

void JsonNode::copyTo(JsonNode& target) const
{
    // Built aside and moved in, so that copying a node into its own ancestor stays valid and a
    // failed allocation leaves the target as it was.
    JsonNode copy(*this);
    target = std::move(copy);
}

void JsonNode::releaseChildren()
{
    // Scalars are left alone, since their text is their value and not a child.
    if (mKind == Sequence || mKind == Mapping)
        destroyContent();
}

// The flag is kept in each node and errors consult the node they are reported on, so the whole
// subtree has to be switched.
void JsonNode::enableExceptions()
{
    mThrowOnError = true;
    if (mKind == Sequence) {
        for (JsonNode* element : sequence())
            element->enableExceptions();
    } else if (mKind == Mapping) {
        for (const Member& member : mapping())
            member.second->enableExceptions();
    }
}

// The view refers to this node's own list and becomes invalid when the content is destroyed or
// replaced.
JsonNode::MappingType JsonNode::mapping() const
{
    if (mKind != Mapping || mSize == 0)
        return {};
    return {mMembers, mSize};
}

JsonNode::SequenceType JsonNode::sequence() const
{
    if (mKind != Sequence || mSize == 0)
        return {};
    return {mElements, mSize};
}

uint64_t JsonNode::size() const
{
    return mKind == Mapping || mKind == Sequence ? mSize : 0;
}

const JsonNode* JsonNode::findMember(const std::string& key) const
{
    if (mKind != Mapping)
        return nullptr;
    MappingType members = mapping();
    // Binary search, which relies on the members being sorted by key. The reader sorts them when
    // an object ends, and copying keeps their order.
    auto found = std::lower_bound(members.begin(), members.end(), key,
                                  [](const Member& member, const std::string& k) { return JsonKeyLess()(member.first, k); });
    return found != members.end() && found->first == key ? found->second : nullptr;
}

// Logs when this node is not a mapping, unlike findMember(), but does not throw. A key missing
// from a mapping gives null silently.
const JsonNode* JsonNode::childByKey(const std::string& key) const
{
    if (mKind != Mapping) {
        LOG_ERROR("%s", "Trying to search in a node that's not a mapping.");
        return nullptr;
    }
    return findMember(key);
}

JsonNode* JsonNode::childByKey(const std::string& key)
{
    return const_cast<JsonNode*>(std::as_const(*this).childByKey(key));
}

const JsonNode* JsonNode::childByPath(const std::string& path) const
{
    const JsonNode* node = this;
    size_t start = 0;
    while (node) {
        size_t slash = path.find('/', start);
        // For "net/port" the first round takes "net" and continues at 4; the second finds no
        // slash, and the huge length from npos - 4 is cut by substr to the rest, "port". A key
        // that itself contains a slash cannot be reached this way.
        node = node->childByKey(path.substr(start, slash - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return node;
}

JsonNode* JsonNode::childByPath(const std::string& path)
{
    return const_cast<JsonNode*>(std::as_const(*this).childByPath(path));
}

// Does not return null or throw for a missing key, so calls can be chained; the error surfaces
// when the returned empty node is read.
const JsonNode& JsonNode::child(const std::string& key) const
{
    const JsonNode* found = childByKey(key);
    if (found)
        return *found;
    return mThrowOnError ? sEmptyThrowingNode : sEmptyNode;
}

const JsonNode& JsonNode::childAt(uint64_t index) const
{
    if (mKind == Sequence && index < mSize)
        return *mElements[index];
    if (mKind == Sequence)
        LOG_ERROR("%s", "Index into sequence out of range.");
    else
        LOG_ERROR("%s", "Trying to index into non-sequence node.");
    return mThrowOnError ? sEmptyThrowingNode : sEmptyNode;
}

std::string JsonNode::toText() const
{
    switch (mKind) {
    case Undefined:
        std::fputs("undefined", stdout);
        return {};
    case Mapping:
        return "object";
    case Sequence:
        return "array";
    case Scalar:
        break;
    default:
        return {};
    }
    char buffer[64];
    switch (mScalarTag) {
    case Null:
        return "null";
    case Bool:
        return (mValue & 0xff) ? "true" : "false";
    case Integer:
        return std::to_string(signedValue());
    case UnsignedInteger:
        return std::to_string(mValue);
    case Double:
        // 17 significant digits are enough to read back the identical double; 0.1 therefore prints
        // as 0.10000000000000001.
        std::snprintf(buffer, sizeof buffer, "%.*g", 17, doubleValue());
        return buffer;
    case String:
        return std::string("\"").append(text()).append("\"");
    default:
        return {};
    }
}

// Returns normally when exceptions are off, so callers must still leave their output and return
// value in order afterwards. Kinds other than the two tested are neither logged nor thrown.
void JsonNode::reportError(const std::string& message, ErrorKind kind) const
{
    if (kind != OutOfBounds && kind != Runtime)
        return;
    LOG_ERROR("%s", message.c_str());
    if (!mThrowOnError)
        return;
    if (kind == OutOfBounds)
        throw JsonOutOfBoundsError(message);
    throw JsonRuntimeError(message);
}

double JsonNode::doubleValue() const
{
    // The number's bit pattern is stored in mValue, so a numeric conversion here would give a
    // wrong result.
    return std::bit_cast<double>(mValue);
}

// Returns true if the node has no scalar to read, after reporting it. A JSON null passes, since it
// is a scalar; the store methods deal with it by its tag.
bool JsonNode::storeStructureError() const
{
    switch (mKind) {
    case Scalar:
        return false;
    case Sequence:
        reportError("Cannot store a sequence into a scalar type.", Runtime);
        return true;
    case Mapping:
        reportError("Cannot store a mapping into a scalar type.", Runtime);
        return true;
    default:
        reportError("Cannot store a value with an unrecognized type.", Runtime);
        return true;
    }
}

void JsonNode::reportTypeError() const
{
    reportError("Failed to store value: unexpected " + std::string(scalarTagName(scalarTag())) + " type.", Runtime);
}

void JsonNode::reportRangeError() const
{
    reportError("Failed to store value: value out of range.", OutOfBounds);
}

void JsonNode::reportParseKeyError(const std::string& key, const std::exception& error) const
{
    reportError("Failed to parse key: \"" + key + "\": " + error.what(), Runtime);
}

void JsonNode::reportMissingKey(const std::string& key) const
{
    reportError("Required key not found: " + key, Runtime);
}

void JsonNode::store(std::string& out) const
{
    if (storeStructureError())
        return;
    switch (mScalarTag) {
    case String:
        out.assign(text());
        return;
    case Bool:
    case Integer:
    case UnsignedInteger:
    case Double:
        // Cleared before reporting, because the report may throw.
        out.clear();
        reportTypeError();
        return;
    default:
        // Here out keeps its previous content, unlike for the mismatched types above.
        reportError("Cannot store NULL type.", Runtime);
        return;
    }
}

void JsonNode::store(std::map<std::string, std::string>& out) const
{
    if (mKind != Mapping) {
        reportError("Cannot store non-mapping value into a mapping type.", Runtime);
        return;
    }
    // Emptied only once the kind is known to fit, so a non-mapping leaves the caller's map
    // untouched.
    out.clear();
    for (const auto& [key, value] : mapping()) {
        // A fresh string for each member: if a value cannot be stored and exceptions are off, its
        // key appears with an empty text instead of the previous member's.
        std::string text;
        value->store(text);
        out[std::string(key)] = std::move(text);
    }
}

bool JsonNode::get(const std::string& key, std::string& out, bool nonEmpty) const
{
    // findMember() does not log, so an absent key is an ordinary false here and not an error.
    const JsonNode* member = findMember(key);
    if (!member)
        return false;
    return readGuarded(key, [&](bool check) {
        member->store(out);
        if (check && nonEmpty && out.empty())
            reportError("String must not be empty.", OutOfBounds);
    });
}

bool JsonNode::get(const std::string& key, std::map<std::string, std::string>& out) const
{
    const JsonNode* member = findMember(key);
    if (!member)
        return false;
    return readGuarded(key, [&](bool) { member->store(out); });
}

bool JsonNode::getOr(const std::string& key, std::string& out, const std::string& defaultIfMissing,
                     const std::string& defaultIfNull, bool nonEmpty) const
{
    const JsonNode* member = findMember(key);
    if (!member) {
        out = defaultIfMissing;
        return false;
    }
    // An explicit null counts as present and returns true, while a missing key returns false, so
    // callers can tell the two defaults apart.
    if (member->mScalarTag == Null) {
        out = defaultIfNull;
        return true;
    }
    return get(key, out, nonEmpty);
}

bool JsonNode::getRequired(const std::string& key, std::string& out, bool nonEmpty) const
{
    if (get(key, out, nonEmpty))
        return true;
    reportMissingKey(key);
    return false;
}

bool JsonNode::readUIntAt(const std::string& path, const std::string& key, uint32_t& out,
                          ValueRange<uint32_t> range) const
{
    const JsonNode* node = childByPath(path);
    // A path that leads nowhere gives false without an error report, in contrast to
    // getRequiredAt().
    return node && node->get(key, out, range);
}

bool JsonNode::getRequiredAt(const std::string& path, const std::string& key, std::string& out,
                             bool nonEmpty) const
{
    const JsonNode* node = childByPath(path);
    if (!node) {
        // Reported on this node, as there is no target node; a missing key below is reported on
        // the node found, with that node's own error mode.
        reportError("No node at path: " + path, Runtime);
        return false;
    }
    return node->getRequired(key, out, nonEmpty);
}

std::string_view JsonNode::asString() const
{
    ZX_ASSERT_TEXT(String == mScalarTag, "Json::asString(): Value type mismatch.");
    // The assertion is not fatal, so a container can get here. Its mSize counts children and not
    // characters, and must not be used as a text length.
    return mKind == Mapping || mKind == Sequence ? std::string_view() : text();
}

bool JsonNode::asBool() const
{
    ZX_ASSERT_TEXT(Bool == mScalarTag, "Json::asBool(): Value type mismatch.");
    return (mValue & 0xff) != 0;
}

uint32_t JsonNode::asUInt() const
{
    ZX_ASSERT_TEXT(Integer == mScalarTag || UnsignedInteger == mScalarTag, "Json::asUInt(): Value type mismatch.");
    // Keeps the low 32 bits without a range check: 4294967301 gives 5, and a stored -1 gives
    // 4294967295.
    return static_cast<uint32_t>(mValue);
}

uint64_t JsonNode::asUInt64() const
{
    ZX_ASSERT_TEXT(Integer == mScalarTag || UnsignedInteger == mScalarTag, "Json::asUInt64(): Value type mismatch.");
    // A negative Integer comes out as its two's complement bits; casting to int64_t restores it,
    // which the writer does.
    return mValue;
}

} // namespace qv
