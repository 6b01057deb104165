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
            // Texts are never constant data: they live in the reader's copy of the document or
            // in a copied node's own buffer; the tree hands them out read-only.
            std::string_view text = node.asString();
            qv::wipeSecret(const_cast<char*>(text.data()), text.size());
        }
        break;
    default:
        break;
    }
}
