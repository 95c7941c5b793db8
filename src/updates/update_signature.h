// Signed update lists: an Ed25519 key pair (libsodium), a detached signature over the list's exact
// bytes, keys and signatures stored as base64 text. A program directory that holds update.pub
// accepts only lists whose signature verifies.
#pragma once

#include <QByteArray>
#include <QString>

namespace UpdateSignature {

inline QString publicKeyFileName()
{
    return QStringLiteral("update.pub");
}
inline QString secretKeyFileName()
{
    return QStringLiteral("update.key");
}
inline QString signatureSuffix()
{
    return QStringLiteral(".sig");
}

// Writes dir/update.pub and dir/update.key (owner-only). Refuses to replace existing keys.
// False with the reason in error.
bool generateKeyPair(const QString &dir, QString *error);

// Writes listFile + ".sig", the signature of the list's bytes with the secret key file.
bool signFile(const QString &secretKeyFile, const QString &listFile, QString *error);

// The detached signature of data, base64; empty with the reason in error.
QByteArray sign(const QByteArray &secretKeyBase64, const QByteArray &data, QString *error);

// True when signatureBase64 is a valid signature of data under publicKeyBase64. Surrounding
// whitespace of both texts is ignored; anything malformed is simply not valid.
bool verify(const QByteArray &publicKeyBase64, const QByteArray &data,
            const QByteArray &signatureBase64);

} // namespace UpdateSignature
