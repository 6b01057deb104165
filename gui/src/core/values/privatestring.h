#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

// Passwords and login keys exist only in this protected form (AES-128-GCM). A protected form is
// raw bytes; an empty one means "no password".
//
// Current layout: version byte 0x01, 12-byte random nonce, 16-byte tag, ciphertext.
// Older layout, still read: 16-byte tag, ciphertext (fixed key and IV from the key generator).
class PrivateString {
public:
    static QByteArray encrypt(const void* data, size_t count);
    static QByteArray encryptString(const std::string& text);
    static QByteArray encryptQString(const QString& text);

    // Plain text, or empty when the form is empty, too short or does not authenticate.
    static std::string decrypt(const QByteArray& form);

    // True when both forms protect the same text (compared in constant time).
    static bool equal(const QByteArray& a, const QByteArray& b);

    // The key generator: 16 more bytes from the state.
    static void makeKeyBytes(uint32_t& state, unsigned char* out16);

    // The AES key comes from a 0600 key file when one is given, else from the key generator.
    // Called once at start-up, before other threads exist. Returns false when the file exists
    // but cannot be used (the generated key then stays in force).
    static bool loadKeyFile(const QString& path);
    static void useGeneratedKey();

    static constexpr unsigned char kVersion = 0x01;
    static constexpr int kNonceSize = 12;
    static constexpr int kTagSize = 16;
};
