// Feeds folder listings to the parser. The first byte picks the form: even, the rest is a folder
// path, a line end and the decoded rows, sent as a base64 "filelist"; odd, the rest is the JSON
// text of a listing node. Each entry's path must also behave under the path grammar.
#include "apiclient/ListingParser.h"
#include "arch/JsonReader.h"
#include "arch/JsonWriter.h"
#include "arch/Logger.h"
#include "tests/support/base64encode.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using zx::velmorant::FileEntry;
using zx::velmorant::normalizePath;
using zx::velmorant::RemotePath;

std::string binaryListing(const std::string& input)
{
    const size_t lineEnd = input.find('\n');
    const std::string folder = input.substr(0, lineEnd);
    const std::string rows = lineEnd == std::string::npos ? std::string() : input.substr(lineEnd + 1);
    JsonWriter writer;
    writer.StartObject();
    writer.Key("path");
    writer.String(folder);
    writer.Key("filelist");
    writer.String(base64Encode(rows));
    writer.EndObject();
    return writer.getString();
}

// The generic form reads back as itself, a parent is shorter than its child, the folder form
// ends in a separator and the other forms end in none unless they are a root.
void checkPath(const RemotePath& path)
{
    if (RemotePath(path.genericString()).genericString() != path.genericString())
        std::abort();
    if (!path.empty() && path.parentPath().genericString().size() >= path.genericString().size())
        std::abort();
    if (normalizePath(path, 0x2).genericString().back() != '/')
        std::abort();
    if (normalizePath(path, 0x3).hasTrailingSeparator() || normalizePath(path, 0x0).hasTrailingSeparator())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        LogSettings settings;
        settings.stream = nullptr;
        settings.mask = 0;
        installLogSettings(settings);
        return true;
    }();
    (void)quiet;
    if (size == 0)
        return 0;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    JsonReader reader;
    if (!reader.parse(data[0] % 2 == 0 ? binaryListing(input) : input))
        return 0;
    std::vector<FileEntry> entries;
    zx::velmorant::parseListing(*reader.root(), entries);
    for (const FileEntry& entry : entries)
        checkPath(entry.path);
    return 0;
}
