#include "arch/JsonReader.h"

#include "arch/src/jsonchunkmemory.h"
#include "arch/src/jsonrapidjson.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <vector>

using qv::JsonNode;

// RapidJSON SAX handler that builds the document's nodes in the reader's memory. A container is
// attached to its parent only when it ends, so an unfinished one is never reachable.
//
// The text is parsed in place in the reader's own copy of it, so that every text and key is a
// view into that copy. The members and elements of the open containers wait in one stack shared
// by all levels; a container takes its own from the top of it when it ends. Its list is then
// allocated once at its final size, and a mapping sorts its members once instead of keeping
// them sorted on the way.
class JsonHandler {
public:
    JsonHandler(JsonChunkMemory& memory, bool throwOnError) : mMemory(memory), mThrowOnError(throwOnError) {}

    JsonNode* root() const { return mRoot; }
    bool tooDeep() const { return mTooDeep; }

    bool Null() { return addValue(makeScalar(JsonNode::Null, 0)); }
    bool Bool(bool value) { return addValue(makeScalar(JsonNode::Bool, value ? 1 : 0)); }
    bool Int(int value) { return Int64(value); }
    bool Uint(unsigned value) { return Uint64(value); }
    bool Int64(int64_t value) { return addValue(makeScalar(JsonNode::Integer, static_cast<uint64_t>(value))); }
    bool Uint64(uint64_t value) { return addValue(makeScalar(JsonNode::UnsignedInteger, value)); }
    bool Double(double value) { return addValue(makeScalar(JsonNode::Double, std::bit_cast<uint64_t>(value))); }
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }

    bool String(const char* text, rapidjson::SizeType length, bool)
    {
        JsonNode* node = makeScalar(JsonNode::String, 0);
        node->mText = text;
        node->mSize = length;
        return addValue(node);
    }

    bool Key(const char* text, rapidjson::SizeType length, bool)
    {
        mPending.push_back({keyPrefix(text, length), std::string_view(text, length), nullptr});
        return true;
    }

    bool StartObject() { return openContainer(JsonNode::Mapping); }
    bool StartArray() { return openContainer(JsonNode::Sequence); }
    bool EndObject(rapidjson::SizeType) { return closeContainer(); }
    bool EndArray(rapidjson::SizeType) { return closeContainer(); }

private:
    // A member (key, value) or an element (value only) of an open container. The key's first
    // eight bytes, as a big-endian number padded with zero bytes, order most pairs of keys by
    // one comparison.
    struct Pending {
        uint64_t keyPrefix;
        std::string_view key;
        JsonNode* value;
    };

    struct Frame {
        JsonNode* node;
        size_t firstPending;
    };

    // Never destroyed: the node owns nothing, and its memory goes with the reader's.
    JsonNode* makeNode(JsonNode::Kind kind)
    {
        JsonNode* node = new (mMemory.allocateArray<JsonNode>(1)) JsonNode(mThrowOnError);
        node->mKind = kind;
        node->mOwnsContent = 0;
        return node;
    }

    JsonNode* makeScalar(JsonNode::ScalarTag tag, uint64_t value)
    {
        JsonNode* node = makeNode(JsonNode::Scalar);
        node->mScalarTag = tag;
        node->mValue = value;
        return node;
    }

    bool openContainer(JsonNode::Kind kind)
    {
        if (mFrames.size() >= JsonReader::sMaxDepth) {
            mTooDeep = true;
            return false;
        }
        mFrames.push_back({makeNode(kind), mPending.size()});
        return true;
    }

    bool closeContainer()
    {
        Frame frame = mFrames.back();
        mFrames.pop_back();
        auto first = mPending.begin() + static_cast<ptrdiff_t>(frame.firstPending);
        size_t count = mPending.size() - frame.firstPending;
        // Sizes are 32-bit, as RapidJSON's own; no text within any message limit comes close.
        if (count > std::numeric_limits<uint32_t>::max())
            return false;
        if (frame.node->mKind == JsonNode::Sequence) {
            auto* elements = mMemory.allocateArray<JsonNode*>(count);
            for (size_t i = 0; i < count; ++i)
                elements[i] = first[static_cast<ptrdiff_t>(i)].value;
            frame.node->mElements = elements;
            frame.node->mSize = static_cast<uint32_t>(count);
        } else {
            fillMapping(*frame.node, first);
        }
        mPending.resize(frame.firstPending);
        return addValue(frame.node);
    }

    static uint64_t keyPrefix(const char* text, size_t length)
    {
        uint64_t prefix = 0;
        size_t i = 0;
        for (; i < length && i < 8; ++i)
            prefix = prefix << 8 | static_cast<unsigned char>(text[i]);
        // An empty key has nothing to shift (a shift by 64 bits is undefined).
        return (i == 0 || i == 8) ? prefix : prefix << (8 * (8 - i));
    }

    // Sorts the mapping's members by key, and among equal keys by position in the text, so
    // that the last of a duplicated key is the one kept.
    void fillMapping(JsonNode& node, std::vector<Pending>::iterator first)
    {
        std::sort(first, mPending.end(), [](const Pending& a, const Pending& b) {
            if (a.keyPrefix != b.keyPrefix)
                return a.keyPrefix < b.keyPrefix;
            // Byte-wise, as std::string compares; keys lie in the text in their order.
            int order = a.key.compare(b.key);
            return order != 0 ? order < 0 : a.key.data() < b.key.data();
        });
        auto* members = mMemory.allocateArray<JsonNode::Member>(static_cast<size_t>(mPending.end() - first));
        uint32_t kept = 0;
        for (auto it = first; it != mPending.end(); ++it) {
            if (it + 1 != mPending.end() && it[1].keyPrefix == it->keyPrefix && it[1].key == it->key) {
                it[1].value->reportError("Mapping already contains key \"" + std::string(it->key) + "\".",
                                         JsonNode::Runtime);
                continue;
            }
            new (&members[kept++]) JsonNode::Member(it->key, it->value);
        }
        node.mMembers = members;
        node.mSize = kept;
    }

    bool addValue(JsonNode* node)
    {
        if (mFrames.empty()) {
            mRoot = node;
            return true;
        }
        if (mFrames.back().node->mKind == JsonNode::Sequence)
            mPending.push_back({0, {}, node});
        else
            mPending.back().value = node;
        return true;
    }

    JsonChunkMemory& mMemory;
    bool mThrowOnError;
    JsonNode* mRoot = nullptr;
    bool mTooDeep = false;
    std::vector<Frame> mFrames;
    std::vector<Pending> mPending;
};

JsonReader::JsonReader() : mMemory(std::make_unique<JsonChunkMemory>()) {}

JsonReader::~JsonReader() = default;

bool JsonReader::parse(const std::string& text)
{
    // Reads up to the first NUL byte, in place in a copy that the document's texts then point into.
    size_t length = std::strlen(text.c_str());
    char* copy = mMemory->allocateArray<char>(length + 1);
    std::memcpy(copy, text.c_str(), length + 1);

    JsonHandler handler(*mMemory, mThrowOnError);
    rapidjson::Reader reader(nullptr, 256);
    rapidjson::InsituStringStream stream(copy);
    rapidjson::ParseResult result = reader.Parse<rapidjson::kParseInsituFlag>(stream, handler);
    mRoot = handler.root();
    if (!result.IsError())
        return true;

    std::string message;
    if (handler.tooDeep())
        message = "JSON document nested deeper than " + std::to_string(sMaxDepth) + " levels.";
    else
        message = std::string("rapidjson: ") + rapidjson::GetParseError_En(result.Code());
    LOG_ERROR("%s", message.c_str());
    if (mThrowOnError)
        throw qv::JsonRuntimeError(message);
    return false;
}

const qv::JsonNode* JsonReader::root() const
{
    static const qv::JsonNode empty(false);
    return mRoot ? mRoot : &empty;
}
