#pragma once

#include "corvaneappexport.h"

#include <QString>

#include <exception>

namespace Corvane {

// A failure of automatic VPN work as the screens show it (the shared
// auto-connect failure value). An immutable value made from the error that
// caused it.
class CORVANE_APP_TESTS_EXPORT VpnFailure
{
public:
    enum class Kind {
        api,             // ApiException: its message is shown unchanged
        notAllowed,      // VpnNotAllowedException: the translation of its key
        reconnectFailed, // VpnReconnectFailedException: the translation of its key
        noServer,        // NoVpnServerException: "noServerAvailable" or "couldNotLoadServers"
        other,           // anything else: "vpn_connection_failed"
    };

    // Reads the error behind `error`; must not be null.
    static VpnFailure fromException(std::exception_ptr error);
    static VpnFailure reconnectFailed(const QString &key);
    // A plain error with a fixed text ("The VPN tunnel did not start").
    static VpnFailure plain(const QString &message);

    Kind kind() const { return m_kind; }
    // The localization key the screens translate; empty for `api`, whose
    // message is shown as it is.
    QString key() const { return m_key; }
    // The error's own text (for `api` the text shown; otherwise for logs).
    QString message() const { return m_message; }

    // Whether reporting `other` after this one changes nothing: two reconnect
    // failures with the same key. Every other error counts as new.
    bool sameReportAs(const VpnFailure &other) const;
    bool operator==(const VpnFailure &) const = default;

private:
    VpnFailure(Kind kind, QString key, QString message);

    Kind m_kind;
    QString m_key;
    QString m_message;
};

} // namespace Corvane
