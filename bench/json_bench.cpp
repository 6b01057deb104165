// JsonReader and JsonWriter against RapidJSON's own DOM on the same inputs: a 5 MB list of
// transfer records and a stream of 2 KB command responses, and the deep copy that keeps a reply
// (API responses are copied out of their reader). Prints our time over RapidJSON's.
#include "arch/JsonReader.h"
#include "arch/JsonWriter.h"
#include "arch/src/jsonrapidjson.h"

#include <rapidjson/document.h>
#include "bench/benchmachine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// One record shaped like a "send.getTransfers" entry, members in the server's own order.
std::string transferRecord(int i)
{
    // Starting at 100000 keeps each id six digits long for the record numbers used here (0 to
    // 4999), so ids add the same length to every record: record 7 becomes "100007".
    std::string id = std::to_string(100000 + i);
    // The ULL factors make the products 64-bit. Record 4999 has 4999 * 7919 * 1024 =
    // 40,537,170,944 bytes transferred, which 32 bits could not hold. The total uses the larger
    // factor 8111, so it is never below the transferred count. Every third record (0, 3, 6 and so
    // on) is "complete", and std::to_string writes the rates with six decimals, so the parsers
    // also get fractional numbers.
    std::string text = "{\"transferId\":\"T-" + id + "-7f3a9c2e\",\"status\":\"" +
                       (i % 3 ? "running" : "complete") + "\",\"destinationId\":\"D-" + id +
                       "\",\"manifestId\":\"M-" + id + "\",\"bytesTransferred\":" + std::to_string(i * 7919ULL * 1024) +
                       ",\"bytesTotal\":" + std::to_string(i * 8111ULL * 1024) +
                       ",\"filesTransferred\":" + std::to_string(i % 97) + ",\"filesTotal\":" + std::to_string(i % 97 + 3) +
                       ",\"sendRate\":" + std::to_string(1000.5 + i) + ",\"sendRateMax\":-1.0,\"urgency\":\"medium\"" +
                       ",\"startTime\":" + std::to_string(1700000000000000ULL + i * 1000003ULL) +
                       ",\"endTime\":0,\"suspended\":false,\"error\":null,\"errorMessage\":\"\"" +
                       ",\"destinationPath\":\"/data/incoming/project-" + id + "/renders\"" +
                       ",\"sourceHost\":\"render-node-" + std::to_string(i % 40) + ".studio.example\"" +
                       ",\"userData\":{\"linkAddress\":\"https://files.example/l/" + id +
                       "\",\"note\":\"nightly batch\",\"owner\":\"operator\"}" +
                       ",\"events\":[";
    for (int e = 0; e < 4; ++e) {
        if (e)
            text += ",";
        // Frame numbers don't repeat between records: i * 4 + e gives record 2 the frames 8 to 11
        // and record 3 the frames 12 to 15.
        text += "{\"_event\":\"progress\",\"_timestamp\":" + std::to_string(1700000000000000ULL + i * 1000ULL + e) +
                ",\"rate\":" + std::to_string(250.25 * (e + 1)) + ",\"path\":\"renders/frame_" +
                std::to_string(i * 4 + e) + ".exr\"}";
    }
    text += "],\"transferFileFlags\":[4,4,2,4]}";
    return text;
}

std::string largeDocument()
{
    std::string text = "{\"success\":true,\"message\":\"\",\"return\":[";
    for (int i = 0; i < 5000; ++i) {
        if (i)
            text += ",";
        text += transferRecord(i);
    }
    return text + "]}";
}

// Builds 64 small responses of two records each. Numbering by r * 2 + i keeps the records distinct
// over the stream: response 0 holds records 0 and 1, response 63 holds 126 and 127.
std::vector<std::string> responseStream()
{
    std::vector<std::string> responses;
    for (int r = 0; r < 64; ++r) {
        std::string text = "{\"success\":true,\"message\":\"\",\"errorType\":\"\",\"return\":{\"transfers\":[";
        for (int i = 0; i < 2; ++i) {
            if (i)
                text += ",";
            text += transferRecord(r * 2 + i);
        }
        responses.push_back(text + "]}}");
    }
    return responses;
}

// The text is built on the first call and kept until the program ends. main() makes that call for
// its size line, so the building falls outside the timed loops.
const std::string& largeText()
{
    static const std::string text = largeDocument();
    return text;
}

const std::vector<std::string>& streamTexts()
{
    static const std::vector<std::string> texts = responseStream();
    return texts;
}

size_t totalSize(const std::vector<std::string>& texts)
{
    size_t size = 0;
    for (const std::string& text : texts)
        size += text.size();
    return size;
}

// One iteration parses all the given texts, so a stream figure is the time for 64 responses, not
// for one. Each text gets a new reader, whose construction and destruction are part of the time,
// as they are for the Document in parseRapidJson.
void parseOurs(benchmark::State& state, const std::vector<std::string>& texts)
{
    for (auto _ : state) {
        for (const std::string& text : texts) {
            JsonReader reader;
            benchmark::DoNotOptimize(reader.parse(text));
        }
    }
    // The byte count has to cover all iterations, hence the size of one pass times their number;
    // the library turns it into a throughput.
    state.SetBytesProcessed(state.iterations() * totalSize(texts));
}

void parseRapidJson(benchmark::State& state, const std::vector<std::string>& texts)
{
    for (auto _ : state) {
        for (const std::string& text : texts) {
            rapidjson::Document document;
            // This form of Parse copies strings into the document and leaves its input unchanged,
            // so the same text can be parsed again in the next iteration.
            document.Parse(text.c_str());
            benchmark::DoNotOptimize(document.HasParseError());
        }
    }
    state.SetBytesProcessed(state.iterations() * totalSize(texts));
}

void writeOurs(benchmark::State& state, const std::vector<std::string>& texts)
{
    // Parsing happens before the timed loop, so only the writing is measured. The readers stay in
    // the vector because every iteration writes from their roots again.
    std::vector<std::unique_ptr<JsonReader>> readers;
    for (const std::string& text : texts) {
        readers.push_back(std::make_unique<JsonReader>());
        readers.back()->parse(text);
    }
    for (auto _ : state) {
        for (const auto& reader : readers) {
            // A new writer for each document starts with empty output; reusing one would append to
            // the previous text.
            JsonWriter writer;
            writer.writeNode(*reader->root());
            benchmark::DoNotOptimize(writer.getString());
        }
    }
}

void writeRapidJson(benchmark::State& state, const std::vector<std::string>& texts)
{
    std::vector<std::unique_ptr<rapidjson::Document>> documents;
    for (const std::string& text : texts) {
        documents.push_back(std::make_unique<rapidjson::Document>());
        documents.back()->Parse(text.c_str());
    }
    for (auto _ : state) {
        for (const auto& document : documents) {
            rapidjson::StringBuffer buffer;
            rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
            // One space per level replaces RapidJSON's default of four. The indentation is part of
            // the output, so it affects the time this baseline sets.
            writer.SetIndent(' ', 1);
            document->Accept(writer);
            benchmark::DoNotOptimize(buffer.GetString());
        }
    }
}

void BM_Large_Copy_JsonNode(benchmark::State& state)
{
    JsonReader reader;
    reader.parse(largeText());
    for (auto _ : state) {
        // The copy is destroyed at the end of each iteration, so the time covers building and
        // releasing the whole tree. The RapidJSON counterpart does the same.
        qv::JsonNode copy(*reader.root());
        benchmark::DoNotOptimize(copy.size());
    }
}

void BM_Large_Copy_RapidJsonDom(benchmark::State& state)
{
    rapidjson::Document source;
    source.Parse(largeText().c_str());
    for (auto _ : state) {
        rapidjson::Document copy;
        // The values are allocated from the new document's own allocator, so the copy doesn't
        // depend on the source and its memory goes when it leaves scope.
        copy.CopyFrom(source, copy.GetAllocator());
        benchmark::DoNotOptimize(copy.IsObject());
    }
}

// The braces copy the large text into a one-element vector before the timed loop starts, which
// lets the same helpers serve one document or a stream.
void BM_Large_Parse_JsonReader(benchmark::State& state) { parseOurs(state, {largeText()}); }
void BM_Large_Parse_RapidJsonDom(benchmark::State& state) { parseRapidJson(state, {largeText()}); }
void BM_Large_Write_JsonWriter(benchmark::State& state) { writeOurs(state, {largeText()}); }
void BM_Large_Write_RapidJsonDom(benchmark::State& state) { writeRapidJson(state, {largeText()}); }
void BM_Stream_Parse_JsonReader(benchmark::State& state) { parseOurs(state, streamTexts()); }
void BM_Stream_Parse_RapidJsonDom(benchmark::State& state) { parseRapidJson(state, streamTexts()); }
void BM_Stream_Write_JsonWriter(benchmark::State& state) { writeOurs(state, streamTexts()); }
void BM_Stream_Write_RapidJsonDom(benchmark::State& state) { writeRapidJson(state, streamTexts()); }

// Both benchmarks of a pair need the same unit, because the reporter stores times in the unit of
// the run. Milliseconds divided by microseconds would put the ratio off by a factor of 1000.
BENCHMARK(BM_Large_Parse_JsonReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Large_Parse_RapidJsonDom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Large_Write_JsonWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Large_Write_RapidJsonDom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Large_Copy_JsonNode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Large_Copy_RapidJsonDom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stream_Parse_JsonReader)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Stream_Parse_RapidJsonDom)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Stream_Write_JsonWriter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Stream_Write_RapidJsonDom)->Unit(benchmark::kMicrosecond);

// Remembers each benchmark's times per iteration so that the ratios of the medians can be
// printed at the end (run with --benchmark_repetitions for steadier figures).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // With repetitions the library also reports aggregates such as mean and standard
            // deviation as runs. Only real measurements are kept, or those would enter the median.
            // The key is the plain function name as long as no arguments or fixed iterations are
            // set on the benchmark, since these are appended to the run name.
            if (run.run_type == Run::RT_Iteration)
                mTimes[run.run_name.str()].push_back(run.GetAdjustedCPUTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatio(const char* label, const std::string& ours, const std::string& baseline, double target) const
    {
        double a = median(ours);
        double b = median(baseline);
        // A median of 0 means that the benchmark has no times, for example because a filter left
        // it out. Nothing is printed then, which also avoids a division by zero.
        if (a <= 0 || b <= 0)
            return;
        // CPU times of 6 ms and 5 ms give 1.20x, which meets a target of 1.4; 7.5 ms and 5 ms give
        // 1.50x, which does not.
        double ratio = a / b;
        if (target <= 0) {
            std::printf("%-14s %5.2fx RapidJSON DOM\n", label, ratio);
            return;
        }
        std::printf("%-14s %5.2fx RapidJSON DOM (target at most %.1fx): %s\n", label, ratio, target,
                    ratio <= target ? "met" : "NOT met");
    }

private:
    double median(const std::string& name) const
    {
        auto found = mTimes.find(name);
        if (found == mTimes.end() || found->second.empty())
            return 0;
        // Sorts a copy, as the method is const. For an even count the upper of the two middle
        // values is taken: 1, 2, 3, 4 gives 3.
        std::vector<double> times = found->second;
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    }

    std::map<std::string, std::vector<double>> mTimes;
};

} // namespace

int main(int argc, char** argv)
{
    // Takes the library's own options out of argc and argv, and has to come before the benchmarks
    // run for a filter or repetition count to apply.
    benchmark::Initialize(&argc, argv);
    std::printf("large document: %zu bytes; response stream: %zu responses, %zu bytes\n", largeText().size(),
                streamTexts().size(), totalSize(streamTexts()));
    RatioReporter reporter;
    benchmachine::reportBefore();
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmachine::reportAfter();
    // The names are looked up as text, so renaming a benchmark function without changing it here
    // makes its ratio line disappear silently. A target of 0, as for the copy, prints the ratio
    // without a verdict.
    reporter.printRatio("large parse", "BM_Large_Parse_JsonReader", "BM_Large_Parse_RapidJsonDom", 1.4);
    reporter.printRatio("large write", "BM_Large_Write_JsonWriter", "BM_Large_Write_RapidJsonDom", 1.5);
    reporter.printRatio("large copy", "BM_Large_Copy_JsonNode", "BM_Large_Copy_RapidJsonDom", 0);
    reporter.printRatio("stream parse", "BM_Stream_Parse_JsonReader", "BM_Stream_Parse_RapidJsonDom", 1.4);
    reporter.printRatio("stream write", "BM_Stream_Write_JsonWriter", "BM_Stream_Write_RapidJsonDom", 1.5);
    benchmark::Shutdown();
    // The targets are only printed: a ratio that is not met leaves the exit code at 0.
    return 0;
}
