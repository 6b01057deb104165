#pragma once

#include "arch/JsonNode.h"

#include <memory>
#include <string>

class JsonChunkMemory;

// Parses JSON text into a qv::JsonNode document whose nodes, texts and keys live in this
// reader's memory: they stay valid until the reader is destroyed, which gives them all back at
// once. Deep-copy (part of) a document to keep it longer.
class JsonReader {
public:
    // Deeper input is refused, so that no parse, copy or destruction can exhaust the stack.
    static constexpr size_t sMaxDepth = 512;

    JsonReader();
    ~JsonReader();
    JsonReader(const JsonReader&) = delete;
    JsonReader& operator=(const JsonReader&) = delete;

    // True when the whole text (up to its first NUL byte) is one valid JSON value. On an error
    // logs "rapidjson: <reason>" and returns false, or throws qv::JsonRuntimeError when the
    // throw flag is set.
    bool parse(const std::string& text);

    // The parsed root, or a shared empty Undefined node when there is none; never null.
    const qv::JsonNode* root() const;

    // Copied into every node this reader creates; also decides whether parse errors throw.
    void setThrowOnError(bool throwOnError) { mThrowOnError = throwOnError; }
    bool throwsOnError() const { return mThrowOnError; }

private:
    qv::JsonNode* mRoot = nullptr;
    bool mThrowOnError = false;
    std::unique_ptr<JsonChunkMemory> mMemory;
};
