#include "appversion.h"

#ifndef CORVANE_VERSION
#define CORVANE_VERSION "0.0.0"
#endif
#ifndef CORVANE_BUILD_NUMBER
#define CORVANE_BUILD_NUMBER "0"
#endif

namespace Corvane {

AppVersion AppVersion::fromPlatform()
{
    return from(QStringLiteral(CORVANE_VERSION), QStringLiteral(CORVANE_BUILD_NUMBER));
}

AppVersion AppVersion::from(const QString &version, const QString &buildText)
{
    bool ok = false;
    const int build = buildText.trimmed().toInt(&ok);
    return {version, ok ? build : 0};
}

QString AppVersion::label() const
{
    if (build < 1)
        return version;
    return QStringLiteral("%1 (build %2)").arg(version).arg(build);
}

} // namespace Corvane
