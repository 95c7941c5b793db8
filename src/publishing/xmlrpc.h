// XML-RPC: method calls written, method responses read, as QVariant trees (QString, int, bool,
// double, QDateTime for dateTime.iso8601, QByteArray for base64, QVariantList for arrays,
// QVariantMap for structs).
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace XmlRpc {

QByteArray methodCall(const QString &method, const QVariantList &params);

struct Response
{
    bool wellFormed = false; // a methodResponse was read
    // Arrays and structs nested more than 100 deep: refused unread.
    bool tooDeep = false;
    bool fault = false;
    int faultCode = 0;
    QString faultString;
    QVariant value; // the first parameter
};

Response parse(const QByteArray &body);

} // namespace XmlRpc
