#pragma once

#include <string>
#include <vector>

class JsonWriter;

namespace qv {
class JsonNode;
}

namespace zx::velmorant {

// One transport route of a server: destinations in `prefix` use `transport`.
struct TransportRoute {
    std::string prefix;    // an address prefix; "0.0.0.0/0" is the default route
    std::string transport; // the transport name
};

// [{"prefix", "transport"}, ...] in list order.
void writeTransportRoutes(JsonWriter& writer, const std::vector<TransportRoute>& routes);
// Reads such an array into `routes` (replacing them); false when the node is not an array.
bool readTransportRoutes(const qv::JsonNode& node, std::vector<TransportRoute>& routes);

} // namespace zx::velmorant
