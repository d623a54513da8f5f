#pragma once

#include <QProcess>
#include <QStringList>

// gnome-keyring-daemon on the test's session bus, with an unlocked login
// keyring as the default, kept in the test's own XDG tree
// (tests/run-isolated.sh) and stopped with the object. Run the test inside
// dbus-run-session with tests/support/private-session-bus.conf, a bus that
// starts no service by itself: nothing of the machine's answers behind it.
class KeyringDaemon
{
public:
    KeyringDaemon() = default;
    KeyringDaemon(const KeyringDaemon &) = delete;
    KeyringDaemon &operator=(const KeyringDaemon &) = delete;
    ~KeyringDaemon();

    // True once the daemon answers on the bus.
    bool start();

    // The labels of the items stored as this program (and QtKeychain before
    // it) stores them, read straight from the daemon.
    static QStringList storedLabels();

private:
    QProcess m_daemon;
};
