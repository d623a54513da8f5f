#pragma once

#include <QString>

// An error as the operating system's services report it: a domain, a numeric
// code within that domain and a description for people.
struct SystemError
{
    QString domain;
    qint64 code = 0;
    QString localizedDescription;
    // For fileDomain: the folder that could not be used.
    QString folder = QString();

    // The VPN preferences and connections.
    static inline const QString vpnDomain = QStringLiteral("VpnErrorDomain");
    // System-extension activation requests.
    static inline const QString systemExtensionDomain = QStringLiteral("SystemExtensionErrorDomain");
    // Keychain and other status codes.
    static inline const QString osStatusDomain = QStringLiteral("OSStatusErrorDomain");
    // Files of our own that could not be read or written (folder says where).
    static inline const QString fileDomain = QStringLiteral("FileErrorDomain");

    // Codes of vpnDomain.
    enum VpnCode : qint64 {
        ConfigurationInvalid = 1,
        ConfigurationDisabled = 2,
        ConnectionFailed = 3,
        ConfigurationStale = 4,
        ConfigurationReadWriteFailed = 5, // also what a refused configuration reports
        ConfigurationUnknown = 6,
    };

    // Codes of systemExtensionDomain.
    enum SystemExtensionCode : qint64 {
        Unknown = 1,
        MissingEntitlement = 2,
        UnsupportedParentBundleLocation = 3,
        ExtensionNotFound = 4,
        RequestCanceled = 11,
    };

    // Codes of fileDomain.
    enum FileCode : qint64 {
        FileReadFailed = 1,
        FileWriteFailed = 2,
    };

    static SystemError vpn(VpnCode code, const QString &description) { return {vpnDomain, code, description}; }
    static SystemError file(FileCode code, const QString &inFolder, const QString &description)
    {
        return {fileDomain, code, description, inFolder};
    }

    bool is(const QString &inDomain, qint64 withCode) const { return domain == inDomain && code == withCode; }
};
