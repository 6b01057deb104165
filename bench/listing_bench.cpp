// Folder listings in the compact form: parseListing against the least any parser must do with
// the same input (decode the base64 and cut it into rows), at 10,000 and 100,000 entries.
// Target: 100,000 entries in under 150 ms, growing linearly.
#include "apiclient/ListingParser.h"
#include "arch/JsonReader.h"
#include "arch/TextUtil.h"
#include "tests/support/base64encode.h"
#include "bench/benchmachine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>

namespace {

using zx::velmorant::FileEntry;

// Every row, the last one included, ends in a line feed, so the number of line feeds equals count;
// decodeAndCutRows relies on that. The values depend only on i, so two calls with the same count
// give the same text.
std::string rows(size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        FileEntry entry;
        entry.type = i % 10 == 0 ? 2 : 4;
        entry.size = 1000 + i * 37;
        entry.mtime = 1700000000 + static_cast<int64_t>(i);
        // The same moment as mtime in microseconds plus a fixed 123: row 0 gets 1700000000000123.
        entry.mtimeus = static_cast<uint64_t>(entry.mtime) * 1000000 + 123;
        entry.access = 6;
        text += zx::velmorant::formatListingRow("recording_" + std::to_string(i) + "_take.mov", entry);
        text += '\n';
    }
    return text;
}

std::string listingText(size_t count)
{
    // The base64 alphabet holds no quote or backslash, so the encoded rows can stand inside the
    // JSON string without escaping.
    return R"({"path": "/volumes/media/projects/2024/", "filelist": ")" + base64Encode(rows(count)) + R"("})";
}

// The least work on the same input: decode once and find every row end.
size_t decodeAndCutRows(const std::string& fileList)
{
    // Four base64 characters carry three bytes, less one for each '=' at the end: "QQ==" gives 3 -
    // 1 - 1 = 1. The text must not be empty and its length must be a multiple of 4, because back()
    // and the index size() - 2 are read without a check.
    size_t size = fileList.size() / 4 * 3;
    size -= fileList.back() == '=' ? 1 : 0;
    size -= fileList[fileList.size() - 2] == '=' ? 1 : 0;
    std::string decoded(size, '\0');
    base64Decode(fileList.data(), fileList.size(), reinterpret_cast<unsigned char*>(decoded.data()), size);
    size_t count = 0;
    // The loop stops on each line feed, counts it and steps past it. After the final one p stands
    // at the end, the length left is 0 and memchr returns null, which ends the loop.
    for (const char* p = decoded.data(); (p = static_cast<const char*>(std::memchr(p, '\n', decoded.data() + size - p)));
         ++p)
        ++count;
    return count;
}

// Wall-clock time, divided by runs, so runs must be above 0.
template <typename Work>
double averageSeconds(Work work, int runs)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i)
        work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
}

void BM_parseListing(benchmark::State& state)
{
    const size_t count = static_cast<size_t>(state.range(0));
    JsonReader reader;
    reader.parse(listingText(count));
    // A reference into the reader's tree, so reader has to outlive every call of parse.
    const qv::JsonNode& listing = *reader.root();
    auto parse = [&] {
        std::vector<FileEntry> entries;
        zx::velmorant::parseListing(listing, entries);
        benchmark::DoNotOptimize(entries.data());
        return entries.size();
    };
    // One unmeasured parse checks the result first. On a mismatch the benchmark is marked as
    // failed and the measured loop does not run.
    if (parse() != count)
        state.SkipWithError("wrong entry count");
    for (auto _ : state)
        parse();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
    state.SetComplexityN(static_cast<int64_t>(count));

    // This comparison runs after the measured loop and so adds nothing to its time. Both sides get
    // five runs on the same text; a counter of 2 means that parseListing takes twice as long as
    // decoding and cutting.
    std::string fileList;
    listing.get("filelist", fileList);
    const double ours = averageSeconds(parse, 5);
    const double baseline = averageSeconds([&] { benchmark::DoNotOptimize(decodeAndCutRows(fileList)); }, 5);
    state.counters["vs_decode_and_cut"] = ours / baseline;
}
BENCHMARK(BM_parseListing)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// What a browser pays per listing answer: the JSON text read into a tree, then parsed.
void BM_readAndParseListing(benchmark::State& state)
{
    const size_t count = static_cast<size_t>(state.range(0));
    const std::string text = listingText(count);
    for (auto _ : state) {
        // Reader and entries are new in each iteration, so their allocation and release count
        // towards the time; only the building of the text stays outside.
        JsonReader reader;
        reader.parse(text);
        std::vector<FileEntry> entries;
        zx::velmorant::parseListing(*reader.root(), entries);
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
    state.SetComplexityN(static_cast<int64_t>(count));
}
BENCHMARK(BM_readAndParseListing)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

} // namespace

int main(int argc, char** argv)
{
    return benchmachine::runAll(argc, argv);
}
