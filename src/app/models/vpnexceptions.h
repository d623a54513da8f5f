#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace Corvane {

// Failures of the VPN subsystem that carry user-facing meaning. what() and
// toString() give the fixed text form used in log lines; screens show the
// translation of the localization key instead.

// The text form shared by every type below.
class VpnException : public std::exception
{
public:
    const char *what() const noexcept override { return m_what.constData(); }
    QString toString() const { return QString::fromUtf8(m_what); }

protected:
    explicit VpnException(const QString &text)
        : m_what(text.toUtf8())
    {}

private:
    QByteArray m_what;
};

// The account does not allow a connection. key is one of
// "accountSuspendedMessage", "accountExpiredMessage", "accountInactiveMessage".
class VpnNotAllowedException : public Corvane::VpnException
{
public:
    explicit VpnNotAllowedException(const QString &key)
        : VpnException(QStringLiteral("VPN not allowed: ") + key)
        , m_key(key)
    {}

    const QString &key() const { return m_key; }

private:
    QString m_key;
};

// No target server could be chosen.
class NoVpnServerException : public Corvane::VpnException
{
public:
    explicit NoVpnServerException(bool serverListWasNotEmpty)
        : VpnException(QStringLiteral("No VPN server to connect to"))
        , m_serverListWasNotEmpty(serverListWasNotEmpty)
    {}

    bool serverListWasNotEmpty() const { return m_serverListWasNotEmpty; }
    // An empty list means loading failed; a non-empty one had nothing usable.
    QString key() const
    {
        return m_serverListWasNotEmpty ? QStringLiteral("noServerAvailable") : QStringLiteral("couldNotLoadServers");
    }

private:
    bool m_serverListWasNotEmpty;
};

// The tunnel failed to come back. Keys: "vpnCouldNotReconnect",
// "vpnReconnectStopped".
class VpnReconnectFailedException : public Corvane::VpnException
{
public:
    explicit VpnReconnectFailedException(const QString &key)
        : VpnException(QStringLiteral("The VPN could not reconnect"))
        , m_key(key)
    {}

    const QString &key() const { return m_key; }

    bool operator==(const VpnReconnectFailedException &other) const { return m_key == other.m_key; }

private:
    QString m_key;
};

// The operating system has not yet allowed the packet-tunnel extension
// (host error "vpn_extension_approval").
class WgApprovalNeededException : public Corvane::VpnException
{
public:
    WgApprovalNeededException()
        : VpnException(QStringLiteral("VPN extension approval needed"))
    {}
};

// The extension cannot be activated from where the app is installed
// (host error "vpn_app_location").
class WgAppLocationException : public Corvane::VpnException
{
public:
    WgAppLocationException()
        : VpnException(QStringLiteral("App is not in the Applications folder"))
    {}
};

// The host could not read or write its VPN configuration file; folder is
// where it lives (host error "vpn_storage"). Not a refusal: the user is told.
class WgStorageException : public Corvane::VpnException
{
public:
    explicit WgStorageException(const QString &folder)
        : VpnException(QStringLiteral("VPN configuration storage failed in ") + folder)
        , m_folder(folder)
    {}

    const QString &folder() const { return m_folder; }

private:
    QString m_folder;
};

// The user refused to add the VPN configuration
// (host error "vpn_permission_denied").
class WgPermissionDeniedException : public Corvane::VpnException
{
public:
    WgPermissionDeniedException()
        : VpnException(QStringLiteral("VPN permission denied"))
    {}
};

} // namespace Corvane
