#include "arch/JsonReader.h"

#include "arch/src/jsonchunkmemory.h"
#include "arch/src/jsonrapidjson.h"

#include <algorithm>
#include <bit>
#include <new>
#include <tuple>
#include <vector>

using qv::JsonNode;

// RapidJSON SAX handler that builds the document's nodes in the reader's pool. A container is
// attached to its parent only when it ends, so an unfinished one is never reachable.
//
// The members and elements of the open containers wait in one stack shared by all levels; a
// container takes its own from the top of it when it ends. Its list is then allocated once at
// its final size, and a mapping sorts its members once instead of keeping them sorted on the way.
class JsonHandler {
public:
    JsonHandler(boost::object_pool<JsonNode>& pool, std::pmr::memory_resource& memory, bool throwOnError)
        : mPool(pool), mMemory(memory), mThrowOnError(throwOnError)
    {
    }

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
        node->mText.assign(text, length);
        return addValue(node);
    }

    // RapidJSON's key text lives only during this call: the bytes go to the key stack.
    bool Key(const char* text, rapidjson::SizeType length, bool)
    {
        mPending.push_back({keyPrefix(text, length), mKeyBytes.size(), length, nullptr});
        mKeyBytes.append(text, length);
        return true;
    }

    bool StartObject() { return openContainer(JsonNode::Mapping); }
    bool StartArray() { return openContainer(JsonNode::Sequence); }
    bool EndObject(rapidjson::SizeType) { return closeContainer(); }
    bool EndArray(rapidjson::SizeType) { return closeContainer(); }

private:
    // A member (key on the key stack, value) or an element (value only) of an open container.
    // The key's first eight bytes, as a big-endian number padded with zero bytes, order most
    // pairs of keys by one comparison.
    struct Pending {
        uint64_t keyPrefix;
        size_t keyOffset;
        size_t keyLength;
        JsonNode* value;
    };

    struct Frame {
        JsonNode* node;
        size_t firstPending;
        size_t firstKeyByte;
    };

    JsonNode* makeNode(JsonNode::Kind kind)
    {
        void* place = mPool.malloc();
        if (!place)
            throw std::bad_alloc();
        JsonNode* node = new (place) JsonNode(kind, mThrowOnError, &mMemory);
        node->mOwnsChildren = 0;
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
        mFrames.push_back({makeNode(kind), mPending.size(), mKeyBytes.size()});
        return true;
    }

    bool closeContainer()
    {
        Frame frame = mFrames.back();
        mFrames.pop_back();
        auto first = mPending.begin() + static_cast<ptrdiff_t>(frame.firstPending);
        if (frame.node->mKind == JsonNode::Sequence) {
            frame.node->mSequence.reserve(static_cast<size_t>(mPending.end() - first));
            for (auto it = first; it != mPending.end(); ++it)
                frame.node->mSequence.push_back(it->value);
        } else {
            fillMapping(*frame.node, first);
        }
        mPending.erase(first, mPending.end());
        mKeyBytes.resize(frame.firstKeyByte);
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

    std::string_view keyOf(const Pending& member) const
    {
        return {mKeyBytes.data() + member.keyOffset, member.keyLength};
    }

    // Sorts the mapping's members by key, and among equal keys by position in the text, so
    // that the last of a duplicated key is the one kept.
    void fillMapping(JsonNode& node, std::vector<Pending>::iterator first)
    {
        std::sort(first, mPending.end(), [this](const Pending& a, const Pending& b) {
            if (a.keyPrefix != b.keyPrefix)
                return a.keyPrefix < b.keyPrefix;
            // Byte-wise, as std::string compares.
            int order = keyOf(a).compare(keyOf(b));
            return order != 0 ? order < 0 : a.keyOffset < b.keyOffset;
        });
        JsonNode::MappingType& mapping = node.mMapping;
        mapping.reserve(static_cast<size_t>(mPending.end() - first));
        for (auto it = first; it != mPending.end(); ++it) {
            std::string_view key = keyOf(*it);
            if (it + 1 != mPending.end() && it[1].keyPrefix == it->keyPrefix && keyOf(it[1]) == key) {
                it[1].value->reportError("Mapping already contains key \"" + std::string(key) + "\".",
                                         JsonNode::Runtime);
                continue;
            }
            mapping.emplace_back(std::piecewise_construct, std::forward_as_tuple(key.data(), key.size()),
                                 std::forward_as_tuple(it->value));
        }
    }

    bool addValue(JsonNode* node)
    {
        if (mFrames.empty()) {
            mRoot = node;
            return true;
        }
        if (mFrames.back().node->mKind == JsonNode::Sequence)
            mPending.push_back({0, 0, 0, node});
        else
            mPending.back().value = node;
        return true;
    }

    boost::object_pool<JsonNode>& mPool;
    std::pmr::memory_resource& mMemory;
    bool mThrowOnError;
    JsonNode* mRoot = nullptr;
    bool mTooDeep = false;
    std::vector<Frame> mFrames;
    std::vector<Pending> mPending;
    std::string mKeyBytes;
};

JsonReader::JsonReader() : mMemory(std::make_unique<JsonChunkMemory>()) {}

JsonReader::~JsonReader() = default;

bool JsonReader::parse(const std::string& text)
{
    JsonHandler handler(mPool, *mMemory, mThrowOnError);
    rapidjson::Reader reader(nullptr, 256);
    // Reads up to the first NUL byte, in place, without copying the text.
    rapidjson::StringStream stream(text.c_str());
    rapidjson::ParseResult result = reader.Parse(stream, handler);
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
