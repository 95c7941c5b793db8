// XML-RPC encoding and decoding.
#include "publishing/xmlrpc.h"

#include <QDateTime>
#include <QTimeZone>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace XmlRpc {

namespace {

void writeValue(QXmlStreamWriter &w, const QVariant &v)
{
    w.writeStartElement(QStringLiteral("value"));
    switch (v.typeId()) {
    case QMetaType::Bool:
        w.writeTextElement(QStringLiteral("boolean"), v.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
        w.writeTextElement(QStringLiteral("int"), QString::number(v.toLongLong()));
        break;
    case QMetaType::Double:
        w.writeTextElement(QStringLiteral("double"), QString::number(v.toDouble(), 'g', 17));
        break;
    case QMetaType::QDateTime:
        // UTC with a Z: blog systems read a time without a zone in their own zone.
        w.writeTextElement(QStringLiteral("dateTime.iso8601"),
                           v.toDateTime().toUTC().toString(QStringLiteral("yyyyMMddTHH:mm:ss")) + u'Z');
        break;
    case QMetaType::QByteArray:
        w.writeTextElement(QStringLiteral("base64"), QString::fromLatin1(v.toByteArray().toBase64()));
        break;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        w.writeStartElement(QStringLiteral("array"));
        w.writeStartElement(QStringLiteral("data"));
        for (const QVariant &item : v.toList())
            writeValue(w, item);
        w.writeEndElement();
        w.writeEndElement();
        break;
    case QMetaType::QVariantMap: {
        w.writeStartElement(QStringLiteral("struct"));
        const QVariantMap map = v.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            w.writeStartElement(QStringLiteral("member"));
            w.writeTextElement(QStringLiteral("name"), it.key());
            writeValue(w, it.value());
            w.writeEndElement();
        }
        w.writeEndElement();
        break;
    }
    default: {
        // Carriage returns as character references: XML readers turn a literal CR LF into LF.
        w.writeStartElement(QStringLiteral("string"));
        const QStringList pieces = v.toString().split(u'\r');
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i > 0)
                w.writeEntityReference(QStringLiteral("#13"));
            w.writeCharacters(pieces.at(i));
        }
        w.writeEndElement();
        break;
    }
    }
    w.writeEndElement();
}

// Arrays and structs nested deeper than this are refused: no site's answer needs more, and a
// hostile one must not exhaust the stack.
constexpr int MaxDepth = 100;

// Reads the content of a <value> whose start tag has just been read; ends after its end tag.
QVariant readValue(QXmlStreamReader &r, int depth = 0)
{
    if (depth > MaxDepth) {
        r.raiseError(QStringLiteral("too deep"));
        return {};
    }
    QVariant result;
    bool typed = false;
    QString bareText;
    while (!r.atEnd()) {
        const auto token = r.readNext();
        if (token == QXmlStreamReader::Characters) {
            bareText += r.text();
        } else if (token == QXmlStreamReader::EndElement) {
            // </value>
            return typed ? result : QVariant(bareText);
        } else if (token == QXmlStreamReader::StartElement) {
            typed = true;
            const QStringView name = r.name();
            if (name == u"string") {
                result = r.readElementText();
            } else if (name == u"int" || name == u"i4" || name == u"i8") {
                result = r.readElementText().trimmed().toLongLong();
            } else if (name == u"boolean") {
                result = r.readElementText().trimmed() == u"1";
            } else if (name == u"double") {
                result = r.readElementText().trimmed().toDouble();
            } else if (name == u"dateTime.iso8601") {
                QString t = r.readElementText().trimmed();
                const bool utc = t.endsWith(u'Z');
                if (utc)
                    t.chop(1);
                QDateTime d = QDateTime::fromString(t, QStringLiteral("yyyyMMddTHH:mm:ss"));
                if (!d.isValid())
                    d = QDateTime::fromString(t, Qt::ISODate);
                if (utc)
                    d.setTimeSpec(Qt::UTC);
                result = d;
            } else if (name == u"base64") {
                result = QByteArray::fromBase64(r.readElementText().toLatin1());
            } else if (name == u"nil") {
                r.skipCurrentElement();
                result = QVariant();
            } else if (name == u"array") {
                QVariantList list;
                while (r.readNextStartElement()) { // <data>
                    while (r.readNextStartElement()) { // <value>
                        if (r.name() == u"value")
                            list.append(readValue(r, depth + 1));
                        else
                            r.skipCurrentElement();
                    }
                }
                result = list;
            } else if (name == u"struct") {
                QVariantMap map;
                while (r.readNextStartElement()) { // <member>
                    QString key;
                    QVariant value;
                    while (r.readNextStartElement()) {
                        if (r.name() == u"name")
                            key = r.readElementText();
                        else if (r.name() == u"value")
                            value = readValue(r, depth + 1);
                        else
                            r.skipCurrentElement();
                    }
                    map.insert(key, value);
                }
                result = map;
            } else {
                result = r.readElementText();
            }
        }
    }
    return result;
}

} // namespace

QByteArray methodCall(const QString &method, const QVariantList &params)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("methodCall"));
    w.writeTextElement(QStringLiteral("methodName"), method);
    w.writeStartElement(QStringLiteral("params"));
    for (const QVariant &p : params) {
        w.writeStartElement(QStringLiteral("param"));
        writeValue(w, p);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

Response parse(const QByteArray &body)
{
    Response response;
    QXmlStreamReader r(body);
    if (!r.readNextStartElement() || r.name() != u"methodResponse")
        return response;
    while (r.readNextStartElement()) {
        if (r.name() == u"fault") {
            response.fault = true;
            while (r.readNextStartElement()) {
                if (r.name() == u"value") {
                    const QVariantMap m = readValue(r).toMap();
                    response.faultCode = m.value(QStringLiteral("faultCode")).toInt();
                    response.faultString = m.value(QStringLiteral("faultString")).toString();
                } else {
                    r.skipCurrentElement();
                }
            }
        } else if (r.name() == u"params") {
            while (r.readNextStartElement()) { // <param>
                while (r.readNextStartElement()) {
                    if (r.name() == u"value" && !response.value.isValid())
                        response.value = readValue(r);
                    else
                        r.skipCurrentElement();
                }
            }
        } else {
            r.skipCurrentElement();
        }
    }
    response.wellFormed = !r.hasError();
    if (r.hasError() && r.errorString() == u"too deep") {
        response.tooDeep = true;
        response.fault = false;
        response.value = QVariant();
    }
    return response;
}

} // namespace XmlRpc
