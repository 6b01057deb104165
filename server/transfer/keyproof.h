#pragma once

#include <string>

// Proof that the receiving server holds the private key of the public key a destination names.
// The receiver never signs bytes a peer chose: it signs a message of fixed form, a context label,
// the sender's nonce, a nonce of its own and the channel binding of the connection the proof
// travels on. So the signature passes for no other use of the key (its TLS handshakes, say), and
// proves nothing on any other connection: a relay in the middle has two connections, whose
// bindings differ. Works the same over plain connections (an empty binding).

// What a proof is for: each purpose signs under a label of its own, so that a proof made for one
// is worth nothing for another.
enum class ProofPurpose {
    DataPort,             // a receiver on a data connection
    RegistrationSender,   // a sending server towards a receiver that registers with it
    RegistrationReceiver, // a receiver registering with a sending server
};

// A new random nonce (base64 of kNonceBytes bytes); empty when the random source fails.
std::string makeNonce();
constexpr size_t kNonceBytes = 32;

// The signer's signature (base64) of the proof for the verifier's nonce, its own (both base64)
// and the binding (raw bytes); empty when a nonce is not kNonceBytes long or signing fails.
std::string signIdentityProof(const std::string& keyPem, const std::string& senderNonce,
                              const std::string& receiverNonce, const std::string& channelBinding,
                              ProofPurpose purpose = ProofPurpose::DataPort);

// True when signature proves, for the key whose DER form publicKey holds (base64), the two nonces
// and the binding as this side sees them.
bool verifyIdentityProof(const std::string& publicKey, const std::string& senderNonce, const std::string& receiverNonce,
                         const std::string& channelBinding, const std::string& signature,
                         ProofPurpose purpose = ProofPurpose::DataPort);

// True when the certificate (PEM) carries the public key whose DER form publicKey holds (base64).
bool certificateHasKey(const std::string& certificatePem, const std::string& publicKey);
