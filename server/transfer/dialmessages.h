#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {
class JsonNode;
}

// What a receiver reads from the answers of a sending server it registers with. Each reader
// takes the answer's return value as it came from the peer and keeps only what is well formed.

// The sender's proof of its key, in its answer to "send.reverseChallenge".
struct SenderProof {
    std::string publicKey;
    std::string nonce;
    std::string signature;
};
SenderProof readSenderProof(const qv::JsonNode& answer);

// The data port the sender names in its answer to "send.registerReverseReceiver": the only port
// the registration dials. 0 when it names none that is usable.
uint16_t readDataPort(const qv::JsonNode& answer);

// The dial requests of an answer to "send.awaitReverseDial" that this receiver serves: at most
// kMaxDialsPerAnswer, each with an id of at most kMaxDialIdLength and naming dataPort.
struct DialRequests {
    static constexpr size_t kMaxDialsPerAnswer = 16;
    static constexpr size_t kMaxDialIdLength = 64;
    std::vector<std::string> dialIds;
    // Some request named another port (and was left out).
    bool otherPort = false;
};
DialRequests readDialRequests(const qv::JsonNode& answer, uint16_t dataPort);
