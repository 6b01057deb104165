#pragma once

#include <string>

// A certificate and its private key, both as PEM text.
struct TlsIdentity {
    std::string certificatePem;
    std::string keyPem;
};

// Makes a new key pair (EC P-256) and a certificate for commonName, valid for validDays from
// now, signed by issuer or self-signed when issuer is null. An authority may sign others.
bool generateTlsIdentity(const std::string& commonName, int validDays, const TlsIdentity* issuer,
                         bool isAuthority, TlsIdentity* out, std::string* error);
