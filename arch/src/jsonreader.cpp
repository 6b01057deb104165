#include "arch/JsonReader.h"

#include "arch/src/jsonchunkmemory.h"
#include "arch/src/jsonrapidjson.h"

#include <bit>
#include <new>
#include <tuple>
#include <vector>

using qv::JsonNode;

// RapidJSON SAX handler that builds the document's nodes in the reader's pool. A container is
// attached to its parent only when it ends, so an unfinished one is never reachable.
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

    bool Key(const char* text, rapidjson::SizeType length, bool)
    {
        Frame& frame = mFrames.back();
        JsonNode::MappingType& mapping = *frame.node->mMapping;
        size_t before = mapping.size();
        // Members usually arrive in key order, which makes the hint at the end cheap.
        frame.pending = mapping.emplace_hint(mapping.end(), std::piecewise_construct,
                                             std::forward_as_tuple(text, length), std::forward_as_tuple(nullptr));
        frame.duplicate = mapping.size() == before;
        return true;
    }

    bool StartObject() { return openContainer(JsonNode::Mapping); }
    bool StartArray() { return openContainer(JsonNode::Sequence); }
    bool EndObject(rapidjson::SizeType) { return closeContainer(); }
    bool EndArray(rapidjson::SizeType) { return closeContainer(); }

private:
    struct Frame {
        JsonNode* node;
        JsonNode::MappingType::iterator pending;
        bool duplicate;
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
        mFrames.push_back({makeNode(kind), {}, false});
        return true;
    }

    bool closeContainer()
    {
        JsonNode* node = mFrames.back().node;
        mFrames.pop_back();
        return addValue(node);
    }

    bool addValue(JsonNode* node)
    {
        if (mFrames.empty()) {
            mRoot = node;
            return true;
        }
        Frame& frame = mFrames.back();
        if (frame.node->mKind == JsonNode::Sequence) {
            frame.node->mSequence.push_back(node);
            return true;
        }
        if (frame.duplicate)
            node->reportError("Mapping already contains key \"" + frame.pending->first + "\".", JsonNode::Runtime);
        frame.pending->second = node;
        return true;
    }

    boost::object_pool<JsonNode>& mPool;
    std::pmr::memory_resource& mMemory;
    bool mThrowOnError;
    JsonNode* mRoot = nullptr;
    bool mTooDeep = false;
    std::vector<Frame> mFrames;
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
