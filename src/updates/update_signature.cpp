// Signed update lists with libsodium's Ed25519.
#include "updates/update_signature.h"
#include "common/chinese_reason.h"
#include "common/save_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

namespace UpdateSignature {

namespace {

bool decode(const QByteArray &base64, qsizetype expected, QByteArray *out)
{
    const auto result =
        QByteArray::fromBase64Encoding(base64.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result || result.decoded.size() != expected)
        return false;
    *out = result.decoded;
    return true;
}

bool writeFile(const QString &path, const QByteArray &bytes, bool ownerOnly, QString *error)
{
    QString why;
    if (!SaveFile::write(path, bytes,
                         ownerOnly ? SaveFile::Access::OwnerOnly : SaveFile::Access::Default,
                         &why)) {
        *error = path + QStringLiteral("：") + why;
        return false;
    }
    return true;
}

bool ready(QString *error)
{
    if (sodium_init() < 0) {
        *error = QStringLiteral("无法初始化签名库（libsodium）");
        return false;
    }
    return true;
}

} // namespace

bool generateKeyPair(const QString &dir, QString *error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    if (!ready(error))
        return false;
    // A folder that is not there yet is made owner-only: it is where the secret key goes.
    if (!QFileInfo::exists(dir)) {
        if (!QDir().mkpath(dir)) {
            *error = dir + QStringLiteral("：无法创建文件夹");
            return false;
        }
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                       | QFileDevice::ExeOwner);
    }
    if (!QFileInfo(dir).isDir()) {
        *error = ChineseReason::notAFolder(dir);
        return false;
    }
    const QString pubPath = QDir(dir).filePath(publicKeyFileName());
    const QString keyPath = QDir(dir).filePath(secretKeyFileName());
    for (const QString &path : {pubPath, keyPath}) {
        if (QFileInfo::exists(path)) {
            *error = ChineseReason::alreadyExists(path);
            return false;
        }
    }
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    QByteArray secret = QByteArray(reinterpret_cast<const char *>(sk), sizeof sk).toBase64() + '\n';
    sodium_memzero(sk, sizeof sk);
    const bool ok =
        writeFile(keyPath, secret, true, error) &&
        writeFile(pubPath,
                  QByteArray(reinterpret_cast<const char *>(pk), sizeof pk).toBase64() + '\n',
                  false, error);
    sodium_memzero(secret.data(), secret.size());
    return ok;
}

QByteArray sign(const QByteArray &secretKeyBase64, const QByteArray &data, QString *error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    if (!ready(error))
        return QByteArray();
    QByteArray sk;
    if (!decode(secretKeyBase64, crypto_sign_SECRETKEYBYTES, &sk)) {
        *error = QStringLiteral("不是 base64 编码的 Ed25519 私钥");
        return QByteArray();
    }
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char *>(data.constData()),
                         static_cast<unsigned long long>(data.size()),
                         reinterpret_cast<const unsigned char *>(sk.constData()));
    sodium_memzero(sk.data(), sk.size());
    return QByteArray(reinterpret_cast<const char *>(sig), sizeof sig).toBase64();
}

bool signFile(const QString &secretKeyFile, const QString &listFile, QString *error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    QFile keyFile(secretKeyFile);
    if (!keyFile.open(QIODevice::ReadOnly)) {
        *error = secretKeyFile + QStringLiteral(": ") + ChineseReason::file(keyFile);
        return false;
    }
    QByteArray key = keyFile.readAll();
    QFile list(listFile);
    if (!list.open(QIODevice::ReadOnly)) {
        *error = listFile + QStringLiteral(": ") + ChineseReason::file(list);
        return false;
    }
    const QByteArray signature = sign(key, list.readAll(), error);
    sodium_memzero(key.data(), key.size());
    if (signature.isEmpty()) {
        *error = secretKeyFile + QStringLiteral(": ") + *error;
        return false;
    }
    return writeFile(listFile + signatureSuffix(), signature + '\n', false, error);
}

bool verify(const QByteArray &publicKeyBase64, const QByteArray &data,
            const QByteArray &signatureBase64)
{
    if (sodium_init() < 0)
        return false;
    QByteArray pk;
    QByteArray sig;
    if (!decode(publicKeyBase64, crypto_sign_PUBLICKEYBYTES, &pk) ||
        !decode(signatureBase64, crypto_sign_BYTES, &sig)) {
        return false;
    }
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(sig.constData()),
                                       reinterpret_cast<const unsigned char *>(data.constData()),
                                       static_cast<unsigned long long>(data.size()),
                                       reinterpret_cast<const unsigned char *>(pk.constData())) ==
           0;
}

} // namespace UpdateSignature
