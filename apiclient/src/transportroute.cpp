/*
 * Converts transport routes between memory and JSON: the writer emits an array of objects with the
 * keys prefix and transport, and the reader looks up the same two keys, so both functions must
 * change together.
 */
#include "apiclient/TransportRoute.h"

#include "arch/JsonNode.h"
#include "arch/JsonWriter.h"

namespace zx::velmorant {

void writeTransportRoutes(JsonWriter& writer, const std::vector<TransportRoute>& routes)
{
    writer.StartArray();
    for (const TransportRoute& route : routes) {
        writer.StartObject();
        writer.Key("prefix");
        writer.String(route.prefix);
        writer.Key("transport");
        writer.String(route.transport);
        writer.EndObject();
    }
    writer.EndArray();
}

bool readTransportRoutes(const qv::JsonNode& node, std::vector<TransportRoute>& routes)
{
    if (node.kind() != qv::JsonNode::Sequence) {
        node.reportError("Cannot store non-sequence value into a sequence type.", qv::JsonNode::Runtime);
        return false;
    }
    // Cleared only after the kind check, so a node of another kind leaves the caller's routes
    // untouched.
    routes.clear();
    for (const qv::JsonNode* element : node.sequence()) {
        TransportRoute route;
        element->get("prefix", route.prefix);
        element->get("transport", route.transport);
        routes.push_back(std::move(route));
    }
    return true;
}

} // namespace zx::velmorant
