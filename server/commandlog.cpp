/*
 * Writes each received command as one line of JSON with its secrets masked. record builds an
 * envelope, writeParameters and writeMasked walk the parameters, and oneLine strips the layout
 * before the line is appended. Without an open file record does nothing, so a log that cannot be
 * opened leaves commands working. Only the final write is under the lock.
 */
#include "server/commandlog.h"

#include "server/tokenstore.h"

#include "arch/JsonNode.h"
#include "arch/JsonWriter.h"
#include "arch/Logger.h"
#include "arch/Redaction.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace {

// The secret flag is passed down and never cleared: in {"token": {"a": ["x"]}} the "x" is masked
// although "a" is a harmless name. Numbers, booleans and empty strings are written as they are.
void writeMasked(JsonWriter& writer, const qv::JsonNode& node, bool secret)
{
    switch (node.kind()) {
    case qv::JsonNode::Mapping:
        writer.StartObject();
        for (const auto& [key, child] : node.mapping()) {
            writer.Key(key.data(), key.size());
            writeMasked(writer, *child, secret || isSecretName(std::string(key)));
        }
        writer.EndObject();
        return;
    case qv::JsonNode::Sequence:
        writer.StartArray();
        for (const qv::JsonNode* child : node.sequence())
            writeMasked(writer, *child, secret);
        writer.EndArray();
        return;
    case qv::JsonNode::Scalar:
        if (secret && node.scalarTag() == qv::JsonNode::String && !node.asString().empty()) {
            writer.String("***");
            return;
        }
        writer.writeNode(node);
        return;
    default:
        writer.Null();
        return;
    }
}

// "send.updateObjectUserData" names a link by its token, under the plain name "id".
bool isTokenById(const std::string& command, std::string_view key, const qv::JsonNode& value)
{
    return command == "send.updateObjectUserData" && key == "id" && value.kind() == qv::JsonNode::Scalar
        && value.scalarTag() == qv::JsonNode::String && TokenStore::hasTokenForm(std::string(value.asString()));
}

// Top-level members are handled here rather than in writeMasked because only at this level can a
// name's meaning depend on the command.
void writeParameters(JsonWriter& writer, const std::string& command, const qv::JsonNode& parameters)
{
    if (parameters.kind() != qv::JsonNode::Mapping) {
        writeMasked(writer, parameters, false);
        return;
    }
    writer.StartObject();
    for (const auto& [key, child] : parameters.mapping()) {
        writer.Key(key.data(), key.size());
        writeMasked(writer, *child, isSecretName(std::string(key)) || isTokenById(command, key, *child));
    }
    writer.EndObject();
}

// The writer's text on one line: its line breaks and indentation go (strings never hold a raw
// line break, so only layout is removed).
std::string oneLine(const char* text)
{
    std::string line;
    for (const char* c = text; *c; ++c) {
        if (*c == '\n') {
            // Skips only the spaces right after a line break, so spaces inside strings stay.
            while (c[1] == ' ')
                ++c;
            continue;
        }
        line += *c;
    }
    return line;
}

} // namespace

CommandLog::CommandLog(const std::string& path)
{
    if (path.empty())
        return;
    // Mode 0600 applies only when the file is created; an existing file keeps its own mode.
    // Appending keeps the lines of earlier runs.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        LOG_ERROR("Cannot open the command log %s: %s", path.c_str(), std::strerror(errno));
        return;
    }
    // On success the stream owns the descriptor and fclose ends both; on failure it must be closed
    // by hand.
    mFile = ::fdopen(fd, "a");
    if (!mFile)
        ::close(fd);
}

CommandLog::~CommandLog()
{
    if (mFile)
        std::fclose(mFile);
}

void CommandLog::record(const std::string& command, const qv::JsonNode* parameters)
{
    if (!mFile)
        return;
    JsonWriter writer;
    writer.StartObject();
    writer.Key("request");
    writer.String(command);
    writer.Key("parameters");
    if (parameters)
        writeParameters(writer, command, *parameters);
    else {
        writer.StartObject();
        writer.EndObject();
    }
    writer.EndObject();
    const std::string line = oneLine(writer.getString()) + "\n";
    std::lock_guard<std::mutex> guard(mLock);
    std::fwrite(line.data(), 1, line.size(), mFile);
    // Flushed per line, so a reader sees the command while its handler is still running.
    std::fflush(mFile);
}
