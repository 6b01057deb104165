#pragma once

#include <cstdint>
#include <string>

// Parses an HTTP WebSocket upgrade request (the text after the first two bytes "GE" may be given
// as well as the whole request) and builds the "101 Switching Protocols" answer. The version,
// origin and user-agent header values are outputs.
bool acceptWebSocketUpgrade(const std::string& request, std::string* answer, std::string* version,
                            std::string* origin, std::string* userAgent);

// The Sec-WebSocket-Accept value for a client key; empty when hashing fails.
std::string webSocketAcceptKey(const std::string& key);

// Status code (big-endian) and reason, cut to the 125 bytes a control frame may carry.
std::string webSocketClosePayload(uint16_t code, const std::string& reason);

// The frame header of an unmasked frame with FIN set: first byte, then the payload length.
std::string webSocketFrameHeader(unsigned char first, uint64_t length);
