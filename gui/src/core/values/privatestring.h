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
//
// Two keys: this user's own random key (from a 0600 key file), which protects what the program
// stores, and the generated key every build shares, which protects exports (so that another
// installation can import them) and everything written before there was an own key. Both are
// read.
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

    // The same text under the own key (the form as it is when it already uses it, or when there
    // is no own key), or under the shared generated key. A form that does not open stays as it is.
    static QByteArray toOwnKey(const QByteArray& form);
    static QByteArray toSharedKey(const QByteArray& form);

    // The own key comes from a 0600 key file when one is given, else the generated key is used
    // for writing too. Called once at start-up, before other threads exist. Returns false when
    // the file exists but cannot be used (the generated key then stays in force).
    static bool loadKeyFile(const QString& path);
    // As loadKeyFile, first making the file with a new random key where there is none (its
    // folder 0700, the file 0600).
    static bool loadOrCreateKeyFile(const QString& path);
    static void useGeneratedKey();

    static constexpr unsigned char kVersion = 0x01;
    static constexpr int kNonceSize = 12;
    static constexpr int kTagSize = 16;
};
