#pragma once

#include <string>

// The server's lasting identity: its TLS key and self-signed certificate and its uid. Made on
// first start in the identity folder (0700, files 0600) and read back on later starts, so that
// pinned identities and the uid stay valid across runs.
class ServerIdentity {
public:
    // Loads the identity from folder, making whatever is missing or unusable.
    bool loadOrCreate(const std::string& folder, std::string* error);

    const std::string& serverUid() const { return mServerUid; }
    // The public key as base64 of its DER form: one line, safe to publish.
    const std::string& publicKey() const { return mPublicKey; }
    const std::string& certificatePem() const { return mCertificatePem; }
    const std::string& keyPem() const { return mKeyPem; }

private:
    bool loadOrCreateUid(const std::string& path, std::string* error);
    bool loadKeyPair(const std::string& keyPath, const std::string& certificatePath);

    std::string mServerUid;
    std::string mPublicKey;
    std::string mCertificatePem;
    std::string mKeyPem;
};
