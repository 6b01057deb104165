// Feeds arbitrary source, destination and snapshot lists to the sync planner, twice (the second
// pass with the snapshot that the first left after failing every deletion), and aborts when a
// planned write or deletion lies outside the destination folder.
//
// Input, one item per line, fields separated by '|':
//   line 1: source root; line 2: destination root; line 3: switches (p propagate deletions,
//   i ignore sent files, z no settle window)
//   S|srcPath|destPath|age seconds|e      a source entry (e: an empty folder)
//   D|srcPath|destPath|age seconds|e      a destination entry
//   N|srcPath|destPath|age seconds|e|attempts|wait   a snapshot entry
//   R|path|age seconds                    a re-listed destination time
//   H|path                                sent history of a source path (sent now)
//   J|text                                the snapshot as raw text instead of the N entries
#include "arch/JsonReader.h"
#include "arch/JsonWriter.h"
#include "arch/Logger.h"
#include "core/watchfolders/syncplanner.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int64_t kNowUs = 1'700'000'000'000'000;

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    while (true) {
        const size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

int64_t number(const std::vector<std::string_view>& fields, size_t index)
{
    if (index >= fields.size())
        return 0;
    return std::strtoll(std::string(fields[index]).c_str(), nullptr, 10);
}

std::string field(const std::vector<std::string_view>& fields, size_t index)
{
    return index < fields.size() ? std::string(fields[index]) : std::string();
}

void writeEntry(JsonWriter& writer, const std::vector<std::string_view>& fields, bool withCounters)
{
    writer.StartObject();
    writer.Key("srcPath");
    writer.String(field(fields, 1));
    writer.Key("destPath");
    writer.String(field(fields, 2));
    writer.Key("fileSize");
    writer.Uint64(1);
    writer.Key("modificationTime");
    writer.Int64(kNowUs - number(fields, 3) * 1'000'000);
    writer.Key("isEmptyDir");
    writer.Bool(field(fields, 4) == "e");
    if (withCounters && fields.size() > 6) {
        writer.Key("deleteAttempts");
        writer.Int64(number(fields, 5));
        writer.Key("deleteWait");
        writer.Int64(number(fields, 6));
    }
    writer.EndObject();
}

// A list document from every line of one kind.
std::string listText(const std::vector<std::vector<std::string_view>>& lines, char kind)
{
    JsonWriter writer;
    writer.StartObject();
    writer.Key("fileMappings");
    writer.StartArray();
    for (const auto& fields : lines)
        if (fields[0] == std::string_view(&kind, 1))
            writeEntry(writer, fields, kind == 'N');
    writer.EndArray();
    writer.EndObject();
    return writer.getString();
}

ManifestFileList manifest(const std::string& text)
{
    JsonReader reader;
    ManifestFileList list;
    list.valid = reader.parse(text);
    list.list = *reader.root();
    return list;
}

// The path's elements with "." dropped and ".." applied, a leading separator kept as "/".
// Independent of the planner's own path code on purpose.
std::vector<std::string> resolve(std::string_view path)
{
    std::vector<std::string> elements;
    if (!path.empty() && (path[0] == '/' || path[0] == '\\'))
        elements.push_back("/");
    const size_t top = elements.size();
    std::string element;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/' && path[i] != '\\') {
            element += path[i];
            continue;
        }
        if (element == "..") {
            if (elements.size() > top && elements.back() != "..")
                elements.pop_back();
            else if (top == 0)
                elements.push_back(element);
        } else if (!element.empty() && element != ".") {
            elements.push_back(element);
        }
        element.clear();
    }
    return elements;
}

void requireInside(std::string_view path, const std::vector<std::string>& root)
{
    const std::vector<std::string> elements = resolve(path);
    if (elements.size() <= root.size() || !std::equal(root.begin(), root.end(), elements.begin()))
        std::abort();
}

void checkPlan(const SyncPlan& plan, const SyncPlanParams& params)
{
    const std::vector<std::string> root = resolve(params.dstRoot);
    for (const auto& [destination, source] : plan.mappings)
        requireInside(destination.string(), root);
    for (const PlannedDeletion& deletion : plan.deletions)
        requireInside(deletion.path, root);
    for (const std::string& folder : plan.folderDeletions)
        requireInside(folder, root);
    for (const auto& [path, records] : plan.deletionRecords)
        requireInside(path, root);
    for (const std::string& path : plan.relistPaths)
        requireInside(path, root);
    if ((plan.outcome == SyncOutcome::Send) == plan.mappings.empty())
        std::abort();
    if (plan.snapshotBuilt != params.propagateSrcDeletion)
        std::abort();
}

std::vector<std::string> everyDeletion(const SyncPlan& plan)
{
    std::vector<std::string> paths = plan.folderDeletions;
    for (const PlannedDeletion& deletion : plan.deletions)
        paths.push_back(deletion.path);
    return paths;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        LogSettings settings;
        settings.mask = 0;
        settings.stream = nullptr;
        installLogSettings(settings);
        return true;
    }();
    (void)quiet;

    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string_view> rows = split(input, '\n');
    if (rows.size() < 3)
        return 0;
    SyncPlanParams params;
    params.srcRoot = std::string(rows[0]);
    params.dstRoot = std::string(rows[1]);
    params.propagateSrcDeletion = rows[2].find('p') != std::string_view::npos;
    params.ignoreSentFiles = rows[2].find('i') != std::string_view::npos;
    if (rows[2].find('z') != std::string_view::npos)
        params.settleWindowUs = 0;
    params.nowUs = kNowUs;

    std::vector<std::vector<std::string_view>> lines;
    QString rawSnapshot;
    bool hasRawSnapshot = false;
    for (size_t i = 3; i < rows.size(); ++i) {
        std::vector<std::string_view> fields = split(rows[i], '|');
        if (fields[0] == "R")
            params.relistedMtimes[field(fields, 1)] = uint64_t(kNowUs - number(fields, 2) * 1'000'000);
        else if (fields[0] == "H")
            params.sentHistory.insert(QString::fromStdString(field(fields, 1)), qulonglong(kNowUs));
        else if (fields[0] == "J" && rows[i].size() > 2) {
            rawSnapshot = QString::fromUtf8(rows[i].data() + 2, qsizetype(rows[i].size() - 2));
            hasRawSnapshot = true;
        }
        lines.push_back(std::move(fields));
    }
    const ManifestFileList source = manifest(listText(lines, 'S'));
    const ManifestFileList destination = manifest(listText(lines, 'D'));
    const QString snapshot = hasRawSnapshot ? rawSnapshot : QString::fromStdString(listText(lines, 'N'));

    const SyncPlan first = planSync(source, destination, snapshot, params);
    checkPlan(first, params);
    const QString carried = finalizeSnapshot(first, everyDeletion(first));
    params.relistedMtimes.clear();
    const SyncPlan second = planSync(source, destination, carried, params);
    checkPlan(second, params);
    return 0;
}
