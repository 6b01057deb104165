#include "server/jsonsecrets.h"

#include "arch/JsonNode.h"

#include "arch/Secret.h"

void wipeJsonStrings(const qv::JsonNode& node)
{
    switch (node.kind()) {
    case qv::JsonNode::Mapping:
        for (const auto& member : node.mapping())
            wipeJsonStrings(*member.second);
        break;
    case qv::JsonNode::Sequence:
        for (const qv::JsonNode* item : node.sequence())
            wipeJsonStrings(*item);
        break;
    case qv::JsonNode::Scalar:
        if (node.scalarTag() == qv::JsonNode::String) {
            // Nodes are never const objects themselves; the tree hands them out read-only.
            qv::wipeSecret(const_cast<std::string&>(node.asString()));
        }
        break;
    default:
        break;
    }
}
