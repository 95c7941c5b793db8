// The launch token of the sibling programs.
#include "common/launch_token.h"

namespace LaunchToken {

QString token()
{
    return QStringLiteral("pixelmorrowtide");
}

bool accepts(const QStringList &arguments)
{
    return arguments.size() == 1 && arguments.first() == token();
}

QString publisherToken()
{
    return QStringLiteral("morvanecms");
}

bool acceptsPublisher(const QStringList &arguments)
{
    return arguments.size() == 1 && arguments.first() == publisherToken();
}

QString refusalTitle()
{
    return QStringLiteral("运行错误");
}

QString refusalMessage()
{
    return QStringLiteral("请通过主程序启动本程序！");
}

} // namespace LaunchToken
