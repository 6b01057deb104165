/*
 * Turns the JSON of transfer events into rich text and limitation texts into numeric codes. An
 * object's plain members are written first while its arrays and objects are set aside, then those
 * follow through the two append functions, which call each other for deeper levels and add to the
 * same output string.
 */
#include "core/monitor/eventlog.h"

#include "arch/JsonNode.h"

#include <array>

namespace monitor {

// The code is the text's position in the table, so the order of the entries must stay. The search
// starts at 2: "measuring" and "notMeasured" end at the final return like an unknown text, while
// "rateCap" gives 3.
int32_t limitationCode(const std::string& limitedBy)
{
    static const std::array<const char*, 10> codes = {
        "measuring",    "notMeasured", "fullSpeed",  "rateCap",          "urgencyCap",
        "schedulerQueue", "disconnected", "sourceRead", "destinationWrite", "senderHost",
    };
    for (size_t i = 2; i < codes.size(); ++i) {
        if (limitedBy == codes[i])
            return int32_t(i);
    }
    return 2;
}

namespace {

QString scalarText(const qv::JsonNode& node)
{
    // Doubles in fixed point with four decimals; everything else in the tree's own form.
    if (node.scalarTag() == qv::JsonNode::Double) {
        // A value of 0.5 becomes "0.5000"; digits need no escaping, unlike the texts below.
        double value = 0;
        node.store(value);
        return QString::number(value, 'f', 4);
    }
    return QString::fromStdString(node.toText()).toHtmlEscaped();
}

} // namespace

void appendEventDetails(const qv::JsonNode& node, const QString& keyFormat, QString& out)
{
    if (node.kind() != qv::JsonNode::Mapping || node.size() == 0) {
        out += QStringLiteral("_empty=true");
        return;
    }
    std::vector<const qv::JsonNode*> sequences;
    std::vector<const qv::JsonNode*> mappings;
    bool wroteScalar = false;
    const auto& members = node.mapping();
    size_t index = 0;
    for (const auto& [key, child] : members) {
        ++index;
        if (!key.empty() && key.front() == '_')
            continue;
        if (child->kind() == qv::JsonNode::Sequence) {
            // Only the node is kept, not its key, so nested parts appear in the text without their
            // names.
            sequences.push_back(child);
        } else if (child->kind() == qv::JsonNode::Mapping) {
            mappings.push_back(child);
        } else {
            out += keyFormat.arg(QString::fromStdString(std::string(key)).toHtmlEscaped());
            out += scalarText(*child);
            wroteScalar = true;
        }
        // No separator is written before the first plain value. With a=1 followed by an array of
        // two elements, index 1 is below 2, giving "a=1, " and then "_size=2, ".
        if (wroteScalar && index < members.size())
            out += QStringLiteral(", ");
    }
    for (const qv::JsonNode* sequence : sequences)
        appendEventDetailsSequence(*sequence, keyFormat, out);
    for (const qv::JsonNode* mapping : mappings)
        appendEventDetails(*mapping, keyFormat, out);
}

// An empty array leaves just "_size=0, ". Plain values inside an array are not written; the number
// of their kind appears instead.
void appendEventDetailsSequence(const qv::JsonNode& node, const QString& keyFormat, QString& out)
{
    out += QStringLiteral("_size=%1, ").arg(node.size());
    for (uint64_t i = 0; i < node.size(); ++i) {
        const qv::JsonNode& element = node.childAt(i);
        if (element.kind() == qv::JsonNode::Mapping)
            appendEventDetails(element, keyFormat, out);
        else if (element.kind() == qv::JsonNode::Sequence)
            appendEventDetailsSequence(element, keyFormat, out);
        else if (element.kind() == qv::JsonNode::Undefined)
            out += QStringLiteral("_empty=true");
        else
            out += QStringLiteral("** Type not handled: %1").arg(int(element.kind()));
    }
}

} // namespace monitor
