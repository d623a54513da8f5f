#pragma once

#include "corvaneappexport.h"

#include <QString>

namespace Corvane {

// The installed version and build number.
struct CORVANE_APP_EXPORT AppVersion
{
    QString version;
    int build = 0;

    // From the build: the project version and the build-number setting.
    static AppVersion fromPlatform();
    // `buildText` trimmed and read as a whole number; 0 when it is not one.
    static AppVersion from(const QString &version, const QString &buildText);

    // "1.4.0 (build 27)", or the version alone when there is no build number.
    QString label() const;
    QString toString() const { return QStringLiteral("AppVersion(%1)").arg(label()); }
};

} // namespace Corvane
