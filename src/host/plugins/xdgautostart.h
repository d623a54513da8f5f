#pragma once

#include "core/platform/launchonstartup.h"

#include <QString>

#include <memory>

// Launch on startup for freedesktop sessions: a desktop entry in the user's
// autostart folder ($XDG_CONFIG_HOME/autostart/<app id>.desktop) that starts
// the running binary, with no arguments. Removing the entry switches it off.
class XdgAutostart final : public Corvane::LaunchOnStartup
{
public:
    static inline const QString appId = QStringLiteral("app.corvane.client");

    // `configHome` holds the "autostart" folder; `executable` is the absolute
    // path the entry starts.
    XdgAutostart(QString configHome, QString executable, QString appName);

    // For the host: the user's config home, except for a run with its own
    // data dir (demo, tests), whose entry goes under that dir.
    static std::shared_ptr<XdgAutostart> forDataDir(const QString &dataDir);

    bool isEnabled() const override;
    bool setEnabled(bool enabled) override;

    QString entryPath() const;
    // The entry's text.
    QString entry() const;
    // One argument of an Exec line: quoted, with the characters special
    // inside quotes escaped, and then escaped once more as a string value.
    static QString quotedExecArgument(const QString &argument);

private:
    QString m_configHome;
    QString m_executable;
    QString m_appName;
};
