#pragma once

#include <cstdint>
#include <string>

// Where a sender's transfers go: the receiving server's data port, and how to check that it is
// the server the client meant.
struct Destination {
    std::string destinationId;
    std::string owner;
    // The link this destination was made through; empty when an account made it.
    std::string linkToken;
    std::string address;
    std::string ip; // the address as resolved when the destination was made
    uint16_t port = 0;
    bool authenticate = false;
    std::string publicKey;
    bool exclusive = false;
    bool permanent = false;
    double sendRateMax = -1.0; // kbit/s; -1 for none
    std::string transport = "tcp";
    uint64_t creationTime = 0;
    // Made without an address: the receiver with publicKey dials in over its registration.
    bool reverse = false;
    // "send.getDestination" calls so far (see the test knob reverseRegistrationPolls).
    uint32_t polls = 0;
    // Updated by the transfers to it.
    std::string lastDestinationServerId;
    uint64_t lastSendTime = 0;
    uint64_t lastRecvTime = 0;
    double sendRateAverage = 0; // kbit/s
};
