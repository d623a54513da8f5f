#pragma once

#include "corvaneappexport.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace Corvane {

// The backend's answer about the current release of the client.
struct CORVANE_APP_TESTS_EXPORT UpdateInfo
{
    int latestBuild = 0;
    QString latestVersion;
    // Only an https address with a host; none otherwise.
    std::optional<QUrl> url;
    QString notes;
    bool required = false;

    static UpdateInfo fromJson(const QJsonObject &json);
    // True only for a usable download address and known, older installed build.
    bool isNewerThan(int installedBuild) const;
    // The version text, or the build number when there is none.
    QString versionText() const;
    QString toString() const;

    friend bool operator==(const UpdateInfo &, const UpdateInfo &) = default;
};

} // namespace Corvane
