/*
 * Turns passwords into authenticated encrypted byte strings and back with OpenSSL. Encrypting and
 * decrypting derive the keys afresh into a KeyMaterial on the stack; the one lasting state is the
 * own key in configuredKey(). Writing goes through encryptWith() and seal(), while decrypt() tries
 * the own key, the shared key and the older layout in turn. The key file has to be loaded before
 * the first form is written, or that form is made under the shared key. Nothing here locks, so the
 * own key may change only while no other thread uses the class.
 */
#include "core/values/privatestring.h"

#include "arch/Logger.h"
#include "arch/Secret.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The one seed every build uses, so that protected forms written by one installation (settings,
// exported Locations) can be read by any other.
constexpr uint32_t kSeed = 0x56D4A91Bu;

// The keys for one operation. The destructor wipes all three arrays, so an early return leaves no
// key on the stack.
struct KeyMaterial {
    unsigned char key[16];       // what new forms are written with: the own key when there is one
    unsigned char sharedKey[16]; // the generated key every build has
    unsigned char iv[16];        // the older layout's fixed IV
    bool own = false;
    ~KeyMaterial()
    {
        qv::wipeSecret(key, sizeof key);
        qv::wipeSecret(sharedKey, sizeof sharedKey);
        qv::wipeSecret(iv, sizeof iv);
    }
};

// Set at start-up only; empty means the generated key.
QByteArray& configuredKey()
{
    static QByteArray key;
    return key;
}

// One state runs through both generator calls: its first 16 bytes are the shared key, the next 16
// the IV. Swapping the calls would make older forms unreadable.
void deriveKeyMaterial(KeyMaterial& material)
{
    uint32_t state = kSeed;
    PrivateString::makeKeyBytes(state, material.sharedKey);
    PrivateString::makeKeyBytes(state, material.iv);
    const QByteArray& own = configuredKey();
    // Any other length, empty included, counts as no own key; key then equals sharedKey.
    material.own = own.size() == 16;
    if (material.own)
        std::copy(own.begin(), own.end(), material.key);
    else
        std::copy(std::begin(material.sharedKey), std::end(material.sharedKey), material.key);
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext()
{
    return CipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
}

// Encrypts into out (tag then ciphertext at the given offsets). Returns false on any failure.
bool seal(const unsigned char* key, const unsigned char* iv, int ivLength, const unsigned char* plain, int count,
          unsigned char* tag, unsigned char* cipher)
{
    CipherContext ctx = newContext();
    int length = 0;
    // The IV length is set before the IV is passed, as GCM would otherwise take its default
    // length. The tag can be fetched only after the final step.
    bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_gcm(), nullptr, nullptr, nullptr) == 1
              && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, ivLength, nullptr) == 1
              && EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key, iv) == 1
              && EVP_EncryptUpdate(ctx.get(), cipher, &length, plain, count) == 1
              && EVP_EncryptFinal_ex(ctx.get(), cipher + length, &length) == 1
              && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, PrivateString::kTagSize, tag) == 1;
    // Entries left in the thread's OpenSSL error queue could be taken for the failure of a later
    // call.
    if (!ok)
        ERR_clear_error();
    return ok;
}

// Decrypts and checks the tag. GCM delivers plain text before the tag is verified, so a failed
// final step leaves unproven bytes in plain; they are wiped before this returns false.
bool open(const unsigned char* key, const unsigned char* iv, int ivLength, const unsigned char* tag,
          const unsigned char* cipher, int count, std::string& plain)
{
    plain.assign(static_cast<size_t>(count), '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    CipherContext ctx = newContext();
    int length = 0;
    bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_gcm(), nullptr, nullptr, nullptr) == 1
              && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, ivLength, nullptr) == 1
              && EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key, iv) == 1
              && EVP_DecryptUpdate(ctx.get(), out, &length, cipher, count) == 1
              && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, PrivateString::kTagSize,
                                     const_cast<unsigned char*>(tag)) == 1
              && EVP_DecryptFinal_ex(ctx.get(), out + length, &length) == 1;
    if (!ok) {
        qv::secureWipeString(plain);
        ERR_clear_error();
    }
    return ok;
}

const unsigned char* bytes(const QByteArray& form, int offset)
{
    return reinterpret_cast<const unsigned char*>(form.constData()) + offset;
}

bool openCurrent(const unsigned char* key, const QByteArray& form, std::string& plain)
{
    // 1 + 12 + 16 = 29 bytes. The form of a three-byte text has 32: version at 0, nonce from 1,
    // tag from 13, ciphertext from 29.
    constexpr int header = 1 + PrivateString::kNonceSize + PrivateString::kTagSize;
    if (form.size() <= header || static_cast<unsigned char>(form[0]) != PrivateString::kVersion)
        return false;
    return open(key, bytes(form, 1), PrivateString::kNonceSize, bytes(form, 1 + PrivateString::kNonceSize),
                bytes(form, header), int(form.size() - header), plain);
}

// The form must be longer than its 16-byte tag, which decrypt() checks beforehand.
bool openLegacy(const KeyMaterial& material, const QByteArray& form, std::string& plain)
{
    return open(material.sharedKey, material.iv, 16, bytes(form, 0), bytes(form, PrivateString::kTagSize),
                int(form.size() - PrivateString::kTagSize), plain);
}

QByteArray encryptWith(const unsigned char* key, const void* data, size_t count)
{
    // No data gives the empty form, meaning no password. The upper limit keeps header + count
    // within int.
    if (count == 0 || !data || count > size_t(INT_MAX) - 64)
        return {};
    // GCM must not repeat a nonce under one key, so each form draws a new one. Equal texts thus
    // give different forms, to be compared through equal().
    unsigned char nonce[PrivateString::kNonceSize];
    if (RAND_bytes(nonce, PrivateString::kNonceSize) != 1) {
        ERR_clear_error();
        return {};
    }
    constexpr int header = 1 + PrivateString::kNonceSize + PrivateString::kTagSize;
    QByteArray form(int(header + count), '\0');
    auto* out = reinterpret_cast<unsigned char*>(form.data());
    out[0] = PrivateString::kVersion;
    std::copy(nonce, nonce + PrivateString::kNonceSize, out + 1);
    if (!seal(key, nonce, PrivateString::kNonceSize, static_cast<const unsigned char*>(data), int(count),
              out + 1 + PrivateString::kNonceSize, out + header))
        return {};
    return form;
}

// A new key file, whole or not at all: written under a temporary name and linked into place,
// so that a crash never leaves a short key behind and a file made meanwhile is kept.
bool createKeyFile(const QString& path)
{
    const QFileInfo info(path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    if (!QDir(info.absolutePath()).exists() && (!QDir().mkpath(info.absolutePath()) || ::chmod(folder.constData(), 0700) != 0))
        return false;
    unsigned char key[16];
    if (RAND_bytes(key, sizeof key) != 1) {
        ERR_clear_error();
        return false;
    }
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    // A leftover of an interrupted run is removed first, because O_EXCL below refuses an existing
    // name.
    const QByteArray temporary = target + ".new";
    ::unlink(temporary.constData());
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // fsync comes before link(), so the final name never refers to a key that has not reached the
    // disk.
    bool written = fd >= 0 && ::write(fd, key, sizeof key) == ssize_t(sizeof key) && ::fsync(fd) == 0;
    qv::wipeSecret(key, sizeof key);
    if (fd >= 0)
        ::close(fd);
    // link() fails on an existing name where rename() would replace it. EEXIST counts as success:
    // the key made meanwhile is the one loadKeyFile() will read.
    written = written && (::link(temporary.constData(), target.constData()) == 0 || errno == EEXIST);
    ::unlink(temporary.constData());
    return written;
}

} // namespace

// Each byte is the XOR of the four bytes of the next state. The subtraction may wrap modulo 2^32
// and the result depends on it, so the arithmetic must stay uint32_t. From state 1: q = 0, r = 1,
// t = 48271 = 0xBC8F, and the byte is 0x8F ^ 0xBC = 0x33. A zero state would repeat for ever,
// hence its replacement. Forms already stored depend on this exact sequence.
void PrivateString::makeKeyBytes(uint32_t& state, unsigned char* out16)
{
    for (int i = 0; i < 16; ++i) {
        const uint32_t q = state / 44488u;
        const uint32_t r = state % 44488u;
        const uint32_t t = 48271u * r - 3399u * q;
        state = t == 0 ? 2147483647u : t;
        out16[i] = static_cast<unsigned char>(state ^ (state >> 8) ^ (state >> 16) ^ (state >> 24));
    }
}

QByteArray PrivateString::encrypt(const void* data, size_t count)
{
    KeyMaterial material;
    deriveKeyMaterial(material);
    return encryptWith(material.key, data, count);
}

QByteArray PrivateString::encryptString(const std::string& text)
{
    return encrypt(text.data(), text.size());
}

QByteArray PrivateString::encryptQString(const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    QByteArray form = encrypt(utf8.constData(), size_t(utf8.size()));
    qv::wipeSecret(utf8.data(), size_t(utf8.size()));
    return form;
}

// The caller owns the returned plain text and has to wipe it, as equal() does.
std::string PrivateString::decrypt(const QByteArray& form)
{
    if (form.size() <= kTagSize)
        return {};
    KeyMaterial material;
    deriveKeyMaterial(material);
    std::string plain;
    // Under the own key, or else under the shared one: stores written before there was an own
    // key, and imports. A current form that fails to authenticate may still be an older form
    // that happens to start with the version byte.
    if ((material.own && openCurrent(material.key, form, plain)) || openCurrent(material.sharedKey, form, plain)
        || openLegacy(material, form, plain))
        return plain;
    LOG_ERROR("PrivateString: failed to decrypt");
    return {};
}

bool PrivateString::equal(const QByteArray& a, const QByteArray& b)
{
    std::string left = decrypt(a);
    std::string right = decrypt(b);
    // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both.
    bool same = left.size() == right.size() && CRYPTO_memcmp(left.data(), right.data(), left.size()) == 0;
    qv::secureWipeString(left);
    qv::secureWipeString(right);
    return same;
}

QByteArray PrivateString::toOwnKey(const QByteArray& form)
{
    KeyMaterial material;
    deriveKeyMaterial(material);
    std::string plain;
    // When openCurrent() succeeds here it has filled plain, so this early way out wipes it too.
    if (form.isEmpty() || !material.own || openCurrent(material.key, form, plain)) {
        qv::secureWipeString(plain);
        return form;
    }
    plain = decrypt(form);
    QByteArray own = plain.empty() ? form : encryptWith(material.key, plain.data(), plain.size());
    qv::secureWipeString(plain);
    return own;
}

QByteArray PrivateString::toSharedKey(const QByteArray& form)
{
    KeyMaterial material;
    deriveKeyMaterial(material);
    std::string plain = decrypt(form);
    // Encrypted anew whichever key the form used, so an older layout comes out in the current one.
    QByteArray shared = plain.empty() ? form : encryptWith(material.sharedKey, plain.data(), plain.size());
    qv::secureWipeString(plain);
    return shared;
}

bool PrivateString::loadOrCreateKeyFile(const QString& path)
{
    if (!QFile::exists(path) && !createKeyFile(path))
        LOG_ERROR("Cannot make the key file %s; passwords are stored under the built-in key", qPrintable(path));
    return loadKeyFile(path);
}

bool PrivateString::loadKeyFile(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return true;
    const QFile::Permissions open = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    if (file.permissions() & open) {
        LOG_ERROR("Key file %s is readable by others; using the built-in key", qPrintable(path));
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        LOG_ERROR("Cannot read key file %s", qPrintable(path));
        return false;
    }
    // Asking for 17 bytes reveals a file that is too long: it yields 17, not 16, and is refused.
    QByteArray key = file.read(17);
    if (key.size() != 16) {
        LOG_ERROR("Key file %s does not hold a 16-byte key", qPrintable(path));
        qv::wipeSecret(key.data(), size_t(key.size()));
        return false;
    }
    configuredKey() = key;
    return true;
}

void PrivateString::useGeneratedKey()
{
    QByteArray& key = configuredKey();
    // clear() only drops the buffer, so the bytes are overwritten first. Forms under the own key
    // cannot be read until it is loaded again.
    qv::wipeSecret(key.data(), size_t(key.size()));
    key.clear();
}
