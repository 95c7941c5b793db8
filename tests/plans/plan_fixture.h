// What the plan tests share: a numbered rule over pages of the fixture server whose titles carry
// a mark of the test, pages added as a test goes on, and the rule file grown to cover them.
#pragma once

#include "common/codec.h"
#include "fixture_server.h"
#include "temp_program_dir.h"

#include <QString>
#include <QUuid>

namespace PlanFixture {

inline QString unique()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
}

inline QString title(const QString &mark, int n)
{
    return QStringLiteral("计划文章 %1-%2").arg(mark).arg(n);
}

// Pages 1..last under /plan-MARK/ (delayMs each).
inline void addPages(FixtureServer &server, const QString &mark, int first, int last, int delayMs = 0)
{
    for (int n = first; n <= last; ++n) {
        const QString html = QStringLiteral("<html><head><title>站点</title></head><body>\r\n<h1>")
                             + title(mark, n)
                             + QStringLiteral("</h1>\r\n<div class=\"content\"><p>第 %1 篇的正文，含“引号”。</p></div>\r\n</body></html>").arg(n);
        FixtureRoute r = FixtureRoute::page(html.toUtf8());
        r.delayMs = delayMs;
        server.route(QStringLiteral("/plan-%1/p%2.html").arg(mark).arg(n), r);
    }
}

inline QByteArray rule(const FixtureServer &server, const QString &mark, int last)
{
    const QString text = QStringLiteral("[规则列表]\r\n批量形式=") + server.url(QStringLiteral("/plan-%1/p{N}.html").arg(mark))
                         + QStringLiteral("\r\n数字开始=1\r\n数字结束=%1\r\n标题开始=<h1>\r\n标题结束=</h1>\r\n"
                                          "正文开始=<div class=\"content\">\r\n正文结束=</div>\r\n时间间隔=0.01\r\n").arg(last);
    return Codec::encodeAnsi(text);
}

inline bool writeRule(const TempProgramDir &dir, const FixtureServer &server, const QString &name,
                      const QString &mark, int last)
{
    return dir.write(QStringLiteral("Rule/") + name + QStringLiteral(".Rule"), rule(server, mark, last));
}

} // namespace PlanFixture
