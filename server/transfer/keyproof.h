#pragma once

#include <string>

// Proof that the receiving server holds the private key of the public key a destination names:
// the sender picks a random challenge, the receiver signs it, the sender checks the signature
// with the key it expects. Works the same over plain and TLS connections.

// A new random challenge (base64).
std::string makeChallenge();

// The signature (base64) of challenge with the private key in keyPem; empty on failure.
std::string signChallenge(const std::string& keyPem, const std::string& challenge);

// True when signature is challenge signed by the key whose DER form publicKey holds (base64).
bool verifyChallenge(const std::string& publicKey, const std::string& challenge, const std::string& signature);

// True when the certificate (PEM) carries the public key whose DER form publicKey holds (base64).
bool certificateHasKey(const std::string& certificatePem, const std::string& publicKey);
