/*
 * Wraps libsodium's argon2id string hashing: HashPassword makes the stored form and VerifyPassword
 * checks typed text against it. Stored values without the "$argon2id$" prefix are still accepted
 * by plain text comparison. Init runs sodium_init only once per process through a function-local
 * static.
 */
#include "platform/store/Password.h"

#include <sodium.h>

namespace orv {

namespace {
bool Init()
{
    static const bool ok = sodium_init() >= 0;
    return ok;
}
} // namespace

QString HashPassword(const QString &password)
{
    // An empty result means either that sodium could not start or that hashing failed.
    if (!Init()) return QString();
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // Interactive limits keep a login quick on small machines.
    if (crypto_pwhash_str(out, pw.constData(), size_t(pw.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE / 4) != 0)
        return QString();
    return QString::fromLatin1(out);
}

bool IsProtectedPassword(const QString &stored) { return stored.startsWith(QLatin1String("$argon2id$")); }

bool VerifyPassword(const QString &typed, const QString &stored)
{
    if (!IsProtectedPassword(stored)) return typed == stored;
    if (!Init()) return false;
    const QByteArray pw = typed.toUtf8();
    // The encoded hash is ASCII, so Latin-1 keeps it byte for byte.
    const QByteArray st = stored.toLatin1();
    return crypto_pwhash_str_verify(st.constData(), pw.constData(), size_t(pw.size())) == 0;
}

} // namespace orv
