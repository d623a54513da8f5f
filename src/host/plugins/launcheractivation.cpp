#include "launcheractivation.h"

#include <QDebug>
#include <QGuiApplication>

namespace {
const char tokenVariable[] = "XDG_ACTIVATION_TOKEN";
}

void LauncherActivation::activate(const QString &token, const std::function<void()> &activate)
{
    const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    const bool withToken = wayland && !token.isEmpty();
    if (withToken) {
        qDebug() << "[Window] activating with the launcher's token";
        qputenv(tokenVariable, token.toUtf8());
    }
    activate();
    // Qt clears what it used; a compositor without activation leaves it.
    // Either way no child process (a browser opened later) inherits a spent
    // token.
    if (withToken)
        qunsetenv(tokenVariable);
}
