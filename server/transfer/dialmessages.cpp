/*
 * Copies fields from a peer's JSON answer into plain values, bounding ports, id lengths and the
 * number of dial entries read; a data port of 0 makes readDialRequests serve no dial.
 */
#include "server/transfer/dialmessages.h"

#include "arch/JsonNode.h"

#include <algorithm>

SenderProof readSenderProof(const qv::JsonNode& answer)
{
    SenderProof proof;
    answer.get("publicKey", proof.publicKey);
    answer.get("nonce", proof.nonce);
    answer.get("signature", proof.signature);
    return proof;
}

uint16_t readDataPort(const qv::JsonNode& answer)
{
    uint64_t port = 0;
    answer.get("dataPort", port);
    // The range is tested on the full 64 bits, since the cast alone would turn 65616 into port 80.
    return port <= 65535 ? static_cast<uint16_t>(port) : 0;
}

DialRequests readDialRequests(const qv::JsonNode& answer, uint16_t dataPort)
{
    DialRequests requests;
    const qv::JsonNode* dials = answer.childByKey("dials");
    if (!dials || dials->kind() != qv::JsonNode::Sequence)
        return requests;
    // The cap counts entries looked at, so skipped ones use it up too: of 20 entries, the last 4
    // are not read.
    for (uint64_t i = 0; i < std::min<uint64_t>(dials->size(), DialRequests::kMaxDialsPerAnswer); ++i) {
        const qv::JsonNode& dial = dials->childAt(i);
        std::string dialId;
        uint64_t port = 0;
        dial.get("dialId", dialId);
        dial.get("port", port);
        if (dialId.empty() || dialId.size() > DialRequests::kMaxDialIdLength)
            continue;
        if (port != dataPort || dataPort == 0) {
            requests.otherPort = true;
            continue;
        }
        requests.dialIds.push_back(std::move(dialId));
    }
    return requests;
}
