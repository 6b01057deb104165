/*
 * Streams the JSON text through a RapidJSON event reader instead of loading it into a document.
 * The handler keeps a stack with one level per open object or array, and each level remembers its
 * latest key. A string or boolean is judged by that stack alone: it goes to the response, goes to
 * the callback, or is dropped. The callback runs during the parse, so paths are delivered before
 * it is known whether the rest of the text is valid.
 */
#include "apiclient/src/manifestpathsreader.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <vector>

namespace zx::velmorant {

namespace {

// Follows the path of keys down the document; level 0 is the envelope, 1 "return", 2 its
// "fileMappings" array and 3 one entry of it. Only the keys that matter are told apart, so a
// long list costs no copy of any key.
class DestPathHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, DestPathHandler> {
public:
    DestPathHandler(const std::function<void(std::string_view)>& destPath, APIResponse& response)
        : mDestPath(destPath), mResponse(response)
    {
    }

    bool StartObject() { return enter(false); }
    bool EndObject(rapidjson::SizeType) { return leave(); }
    bool StartArray() { return enter(true); }
    bool EndArray(rapidjson::SizeType) { return leave(); }

    bool Key(const char* text, rapidjson::SizeType length, bool)
    {
        // The reader reports a key only inside an open object, so back() exists here; the index of
        // the innermost level selects which names keyOf looks for.
        mLevels.back().key = keyOf(mLevels.size() - 1, std::string_view(text, length));
        return true;
    }

    bool String(const char* text, rapidjson::SizeType length, bool)
    {
        const std::string_view value(text, length);
        // The stack is empty when the whole document is a bare string, so back() must not be
        // called then.
        const KeyName key = mLevels.empty() ? KeyName::Other : mLevels.back().key;
        if (mLevels.size() == 1 && key == KeyName::Message)
            mResponse.message = value;
        else if (mLevels.size() == 1 && key == KeyName::ErrorType)
            mResponse.errorType = value;
        else if (key == KeyName::DestPath && inEntry())
            mDestPath(value);
        return true;
    }

    bool Bool(bool value)
    {
        if (mLevels.size() == 1 && mLevels.back().key == KeyName::Success)
            mResponse.success = value;
        return true;
    }

    // Numbers and nulls end up here and are accepted without effect; returning false would make
    // the reader stop with an error.
    bool Default() { return true; }

private:
    enum class KeyName { Other, Success, Message, ErrorType, Return, FileMappings, DestPath };

    struct Level {
        bool array = false;
        KeyName key = KeyName::Other;
    };

    static KeyName keyOf(size_t level, std::string_view key)
    {
        switch (level) {
        case 0:
            return key == "return"      ? KeyName::Return
                : key == "success"      ? KeyName::Success
                : key == "message"      ? KeyName::Message
                : key == "errorType"    ? KeyName::ErrorType
                                        : KeyName::Other;
        case 1:
            return key == "fileMappings" ? KeyName::FileMappings : KeyName::Other;
        case 3:
            return key == "destPath" ? KeyName::DestPath : KeyName::Other;
        default:
            return KeyName::Other;
        }
    }

    bool enter(bool array)
    {
        // The key starts as Other, so strings directly inside an array match nothing. The parent's
        // key stays below it and records which member this value belongs to.
        mLevels.push_back(Level{array, KeyName::Other});
        return true;
    }

    bool leave()
    {
        mLevels.pop_back();
        return true;
    }

    bool inEntry() const
    {
        // For {"return":{"fileMappings":[{"destPath":"a"}]}} the stack at "a" is object, object,
        // array, object. keyOf looks at depth alone, so the ancestors must be checked here to
        // reject a "destPath" equally deep under another key.
        return mLevels.size() == 4 && !mLevels[0].array && mLevels[0].key == KeyName::Return && !mLevels[1].array
            && mLevels[1].key == KeyName::FileMappings && mLevels[2].array && !mLevels[3].array;
    }

    const std::function<void(std::string_view)>& mDestPath;
    APIResponse& mResponse;
    std::vector<Level> mLevels;
};

} // namespace

bool readManifestDestPaths(std::string& text, const std::function<void(std::string_view)>& destPath,
                           APIResponse& response)
{
    response = APIResponse();
    DestPathHandler handler(destPath, response);
    rapidjson::Reader reader;
    // In place: the strings are unescaped inside the text itself, so none is copied. Iterative:
    // nesting from the peer never deepens the stack.
    rapidjson::InsituStringStream stream(text.data());
    const rapidjson::ParseResult result =
        reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseInsituFlag>(stream, handler);
    // Callbacks made before the error are not undone, so on false the caller must discard the
    // paths it has collected.
    if (result.IsError()) {
        response.success = false;
        response.message = std::string("The server's file list is not valid JSON: ")
            + rapidjson::GetParseError_En(result.Code());
        return false;
    }
    return true;
}

} // namespace zx::velmorant
