#pragma once

#include "server/keyedrate.h"

#include <chrono>

// How often a login or a peer may ask for what costs this server, or makes it reach out to
// others: each bound lets a real user's bursts through and holds a loop to a trickle.
class CommandRates {
public:
    // Pairing changes per account: each may make this server dial another address. The burst
    // lets an account fill its whole allowance of registrations at once.
    KeyedRate& pairing() { return mPairing; }
    // Destinations per account or link: each lets transfers connect to an address of its choice.
    KeyedRate& destinations() { return mDestinations; }
    // Registration challenges per peer address: each costs a signature.
    KeyedRate& challenges() { return mChallenges; }

private:
    KeyedRate mPairing {40, std::chrono::seconds(3)};
    KeyedRate mDestinations {60, std::chrono::seconds(1)};
    KeyedRate mChallenges {10, std::chrono::milliseconds(500)};
};
