/*
 * Holds a decrypted passphrase for one object's lifetime; the protected form is kept by reference,
 * so the caller's array must outlive the object.
 */
#include "core/links/linkpassword.h"

#include "arch/Secret.h"
#include "core/values/privatestring.h"

PlainLinkPassword::PlainLinkPassword(QByteArray& protectedForm)
    : mProtectedForm(protectedForm)
    , mText(PrivateString::decrypt(protectedForm))
{
}

PlainLinkPassword::~PlainLinkPassword()
{
    qv::secureWipeString(mText);
    if (!mProtectedForm.isEmpty())
        qv::wipeSecret(mProtectedForm.data(), static_cast<size_t>(mProtectedForm.size()));
    // Comes after the wipe, which needs the old size.
    mProtectedForm.clear();
}
