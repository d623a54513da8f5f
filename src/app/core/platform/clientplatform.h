#pragma once

#include "corvaneappexport.h"

#include <QString>

namespace Corvane {

// What this client runs on, as the backend is told: the platform in the
// client tag of every session request and in the update check, and the
// device's name in its list of the user's devices.
namespace ClientPlatform {

// "macos" on macOS, "linux" elsewhere.
CORVANE_APP_TESTS_EXPORT QString name();

// "Mac" on macOS. Elsewhere the machine's name as its owner set it (the
// pretty host name of machineInfoPath), else its host name, else "Linux";
// on one line and at most maxDeviceNameLength characters.
CORVANE_APP_TESTS_EXPORT QString deviceName(const QString &machineInfoPath = QStringLiteral("/etc/machine-info"));

inline constexpr qsizetype maxDeviceNameLength = 64;

// PRETTY_HOSTNAME of a machine-info file's text (shell quoting undone);
// empty when it has none.
QString prettyHostName(const QByteArray &machineInfo);

} // namespace ClientPlatform

} // namespace Corvane
