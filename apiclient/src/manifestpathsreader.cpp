#include "apiclient/src/manifestpathsreader.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <vector>

namespace zx::velmorant {

namespace {

// Follows the path of keys down the document; depth 1 is the envelope, 2 "return", 3 its
// "fileMappings" array and 4 one entry of it.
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
        mLevels.back().key.assign(text, length);
        return true;
    }

    bool String(const char* text, rapidjson::SizeType length, bool)
    {
        const std::string_view value(text, length);
        if (mLevels.size() == 1 && key(0) == "message")
            mResponse.message = value;
        else if (mLevels.size() == 1 && key(0) == "errorType")
            mResponse.errorType = value;
        else if (inEntry() && key(3) == "destPath")
            mDestPath(value);
        return true;
    }

    bool Bool(bool value)
    {
        if (mLevels.size() == 1 && key(0) == "success")
            mResponse.success = value;
        return true;
    }

    bool Default() { return true; }

private:
    struct Level {
        bool array = false;
        std::string key;
    };

    bool enter(bool array)
    {
        mLevels.push_back(Level{array, std::string()});
        return true;
    }

    bool leave()
    {
        mLevels.pop_back();
        return true;
    }

    const std::string& key(size_t level) const { return mLevels[level].key; }

    bool inEntry() const
    {
        return mLevels.size() == 4 && !mLevels[0].array && key(0) == "return" && !mLevels[1].array
            && key(1) == "fileMappings" && mLevels[2].array && !mLevels[3].array;
    }

    const std::function<void(std::string_view)>& mDestPath;
    APIResponse& mResponse;
    std::vector<Level> mLevels;
};

} // namespace

bool readManifestDestPaths(const std::string& text, const std::function<void(std::string_view)>& destPath,
                           APIResponse& response)
{
    response = APIResponse();
    DestPathHandler handler(destPath, response);
    rapidjson::Reader reader;
    rapidjson::StringStream stream(text.c_str());
    const rapidjson::ParseResult result = reader.Parse<rapidjson::kParseIterativeFlag>(stream, handler);
    if (result.IsError()) {
        response.success = false;
        response.message = std::string("The server's file list is not valid JSON: ")
            + rapidjson::GetParseError_En(result.Code());
        return false;
    }
    return true;
}

} // namespace zx::velmorant
