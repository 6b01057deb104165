/*
 * Exercises the encrypted form of stored texts and the handling of the key behind it. The cases
 * run from plain round trips through empty, damaged and older input to keys kept in files.
 * legacyForm builds the older layout by hand with OpenSSL, so that decrypt is checked against
 * bytes it did not write itself. The key in force is shared by the whole process, so tests that
 * load a key file call useGeneratedKey to put the shared key back for the tests after them.
 */
#include "core/values/privatestring.h"

#include "arch/Logger.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <openssl/evp.h>

#include <string>
#include <vector>

namespace {

// The older layout: tag then ciphertext under the generated key and IV.
QByteArray legacyForm(const std::string& plain)
{
    // Key and IV follow from this fixed start value with nothing random added, so decrypt can make
    // them again and no IV has to be stored in the form.
    uint32_t state = 0x56D4A91Bu;
    unsigned char key[16], iv[16];
    PrivateString::makeKeyBytes(state, key);
    PrivateString::makeKeyBytes(state, iv);
    // GCM does not pad, so the form is the text's length plus 16 for the tag: 15 characters give
    // 31 bytes.
    QByteArray form(int(16 + plain.size()), '\0');
    auto* out = reinterpret_cast<unsigned char*>(form.data());
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int length = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_128_gcm(), nullptr, nullptr, nullptr);
    // GCM expects a 12-byte IV unless told otherwise. The length has to be set after the cipher is
    // chosen and before the IV is handed over, which is why the init is split into two calls.
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 16, nullptr);
    EVP_EncryptInit_ex(ctx, nullptr, nullptr, key, iv);
    EVP_EncryptUpdate(ctx, out + 16, &length, reinterpret_cast<const unsigned char*>(plain.data()), int(plain.size()));
    // Adds no ciphertext in GCM but completes the tag, so the tag can be fetched only after this
    // call.
    EVP_EncryptFinal_ex(ctx, out + 16 + length, &length);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out);
    EVP_CIPHER_CTX_free(ctx);
    return form;
}

TEST(PrivateString, RoundTrips)
{
    // One byte, exactly one AES block, multi-byte UTF-8 and many blocks. Lengths count bytes: the
    // third text has five characters but 8 bytes.
    const std::vector<std::string> texts = {"x", std::string(16, 'k'), "p\xC3\xA4ss\xE2\x82\xAC", std::string(1000, 'z')};
    for (const auto& text : texts) {
        QByteArray form = PrivateString::encryptString(text);
        // The current form costs 29 bytes whatever the text, so "x" gives 30 and the long text
        // 1029. The older layout adds 16.
        EXPECT_EQ(form.size(), int(text.size()) + 29);
        // A single byte turns up in random ciphertext by chance; longer texts must not.
        if (text.size() > 1) {
            EXPECT_EQ(form.indexOf(QByteArray::fromStdString(text)), -1);
        }
        EXPECT_EQ(PrivateString::decrypt(form), text);
    }
    EXPECT_EQ(PrivateString::decrypt(PrivateString::encryptQString(QString::fromUtf8("gr\xC3\xBC\xC3\x9F"))),
              "gr\xC3\xBC\xC3\x9F");
}

TEST(PrivateString, EmptyAndShortFormsAreSilentlyEmpty)
{
    LogCapture log;
    EXPECT_TRUE(PrivateString::encryptString("").isEmpty());
    EXPECT_TRUE(PrivateString::encryptQString(QString()).isEmpty());
    // A null pointer gives an empty form even with a length of 5, so the length alone must not
    // lead to a read.
    EXPECT_TRUE(PrivateString::encrypt(nullptr, 5).isEmpty());
    EXPECT_EQ(PrivateString::decrypt(QByteArray()), "");
    // Sixteen bytes are just a tag in the older layout, with no ciphertext behind it. That counts
    // as empty, not as a failure, so nothing is logged.
    EXPECT_EQ(PrivateString::decrypt(QByteArray(16, 'a')), "");
    EXPECT_TRUE(log.lines().empty());
}

TEST(PrivateString, ChangedByteFailsWithOneLogLine)
{
    QByteArray form = PrivateString::encryptString("secret password");
    // The form has 15 + 29 = 44 bytes, so the last index is 43. Each pass damages a fresh copy in
    // one place, and wherever the change falls it must give the same empty text and a single log
    // line.
    for (int index : {0, 5, 20, int(form.size()) - 1}) {
        LogCapture log;
        QByteArray damaged = form;
        damaged[index] = char(damaged[index] ^ 0x01);
        EXPECT_EQ(PrivateString::decrypt(damaged), "") << index;
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0], "PrivateString: failed to decrypt\n");
    }
}

TEST(PrivateString, OlderLayoutStillDecrypts)
{
    QByteArray form = legacyForm("stored long ago");
    EXPECT_EQ(form.size(), 16 + 15);
    EXPECT_EQ(PrivateString::decrypt(form), "stored long ago");
}

TEST(PrivateString, SameTextProtectsDifferentlyButCompareEqual)
{
    QByteArray a = PrivateString::encryptString("same");
    QByteArray b = PrivateString::encryptString("same");
    EXPECT_NE(a, b);
    // The stored bytes of equal texts differ, so forms have to be compared through equal, which
    // also matches a current form with an older one.
    EXPECT_TRUE(PrivateString::equal(a, b));
    EXPECT_TRUE(PrivateString::equal(a, legacyForm("same")));
    EXPECT_FALSE(PrivateString::equal(a, PrivateString::encryptString("other")));
    EXPECT_TRUE(PrivateString::equal(QByteArray(), QByteArray()));
}

TEST(PrivateString, KeyFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("key");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(16, '\x42'));
    file.close();

    // The content is a proper 16-byte key, so the read right for others is the sole reason for the
    // refusal.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    EXPECT_FALSE(PrivateString::loadKeyFile(path));

    // Written while the generated key is still in force, because the refused load must not have
    // changed it. The checks below rely on this being a shared-key form.
    QByteArray shared = PrivateString::encryptString("pw");
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_TRUE(PrivateString::loadKeyFile(path));
    QByteArray own = PrivateString::encryptString("pw");
    EXPECT_EQ(PrivateString::decrypt(own), "pw");
    // What was written under the shared key, and the oldest layout, are still read.
    EXPECT_EQ(PrivateString::decrypt(shared), "pw");
    EXPECT_EQ(PrivateString::decrypt(legacyForm("old")), "old");
    PrivateString::useGeneratedKey();
    {
        LogCapture log;
        EXPECT_EQ(PrivateString::decrypt(own), "");
    }
    EXPECT_EQ(PrivateString::decrypt(shared), "pw");
    // A file that does not exist counts as success, unlike one that is there with too wide
    // permissions.
    EXPECT_TRUE(PrivateString::loadKeyFile(dir.filePath("missing")));
}

TEST(PrivateString, OwnKeyIsMadeOnceAndPrivately)
{
    QTemporaryDir dir;
    // Neither app nor data exists yet in the fresh directory, so the call has to create the
    // folders as well as the key.
    const QString path = dir.filePath("app/data/privatestring.key");
    ASSERT_TRUE(PrivateString::loadOrCreateKeyFile(path));
    QFile file(path);
    EXPECT_EQ(file.size(), 16);
    EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther), 0);
    EXPECT_EQ(QFile(dir.filePath("app/data")).permissions()
                  & (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther),
              0);
    const QByteArray written = PrivateString::encryptString("kept");
    // The next start reads the same key.
    PrivateString::useGeneratedKey();
    ASSERT_TRUE(PrivateString::loadOrCreateKeyFile(path));
    // A key made anew by the second call would give an empty text here, so this shows that the
    // existing file was read.
    EXPECT_EQ(PrivateString::decrypt(written), "kept");
    PrivateString::useGeneratedKey();
}

TEST(PrivateString, OldFormsMoveToTheOwnKeyAndExportsToTheSharedOne)
{
    QTemporaryDir dir;
    // Both forms must be made before the own key is loaded, because encryptString uses the key in
    // force at that moment.
    const QByteArray old = legacyForm("secret");
    const QByteArray sharedCurrent = PrivateString::encryptString("secret");
    ASSERT_TRUE(PrivateString::loadOrCreateKeyFile(dir.filePath("key")));
    for (const QByteArray& form : {old, sharedCurrent}) {
        const QByteArray own = PrivateString::toOwnKey(form);
        EXPECT_NE(own, form);
        // A form already under the own key comes back byte for byte. Encrypting it again would
        // give other bytes, so equality shows that it was left alone.
        EXPECT_EQ(PrivateString::toOwnKey(own), own);
        EXPECT_EQ(PrivateString::decrypt(own), "secret");
        const QByteArray exported = PrivateString::toSharedKey(own);
        // Without this user's key (another installation), only the exported form opens.
        PrivateString::useGeneratedKey();
        EXPECT_EQ(PrivateString::decrypt(exported), "secret");
        {
            LogCapture log;
            EXPECT_EQ(PrivateString::decrypt(own), "");
        }
        // The pass dropped the own key above, and the next form needs it again for toOwnKey.
        ASSERT_TRUE(PrivateString::loadKeyFile(dir.filePath("key")));
    }
    EXPECT_TRUE(PrivateString::toOwnKey(QByteArray()).isEmpty());
    PrivateString::useGeneratedKey();
}

TEST(PrivateString, KeyGeneratorWrapsInUnsignedArithmetic)
{
    // One step from a state whose Schrage difference is negative must wrap, not be corrected.
    uint32_t state = 44488u * 20000u + 1u; // q = 20000, r = 1: 48271 - 67980000 < 0
    unsigned char out[16];
    PrivateString::makeKeyBytes(state, out);
    // 48271 - 67980000 is -67931729, which wraps to 4227035567, or 0xFBF371AF. Schrage's usual
    // correction would add 2147483647 and give another state.
    uint32_t first = 48271u * 1u - 3399u * 20000u;
    // An output byte folds the four bytes of the state together: FB ^ F3 ^ 71 ^ AF = D6.
    EXPECT_EQ(out[0], static_cast<unsigned char>(first ^ (first >> 8) ^ (first >> 16) ^ (first >> 24)));
}

} // namespace
