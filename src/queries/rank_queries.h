// The PageRank and Alexa queries over a transfer control, shared by their windows and the
// command-line tool.
#pragma once

#include <QObject>
#include <QString>

class Inet;
class ServiceHosts;

// The PageRank reply fetched as text through the control; answered is false when the transfer
// failed (the reason in error).
class PageRankQuery : public QObject
{
    Q_OBJECT
public:
    PageRankQuery(Inet &inet, const ServiceHosts &hosts, QObject *parent = nullptr);

    // False when the control is busy: nothing is sent.
    bool start(const QString &domain);

signals:
    void finished(bool answered, const QString &figure, const QString &error);

private:
    void onState(int state);

    Inet &m_inet;
    const ServiceHosts &m_hosts;
    bool m_waiting = false;
};

// The Alexa rank: the request is started and the reply handled in the control's state change.
class AlexaQuery : public QObject
{
    Q_OBJECT
public:
    AlexaQuery(Inet &inet, const ServiceHosts &hosts, QObject *parent = nullptr);

    // Starts the request; a refusal (the control still busy) is ignored and false returned.
    bool start(const QString &domain);

    // A failed transfer, said as the PageRank and whois windows say theirs: "查询失败：reason".
    static QString failedText(const QString &reason);
    static QString noRankText();

signals:
    void rank(const QString &text);
    void noRank();
    void transferFailed(const QString &reason);

private:
    void onState(int state);

    Inet &m_inet;
    const ServiceHosts &m_hosts;
};
