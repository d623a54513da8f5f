#pragma once

#include "result.h"
#include "wireguardproviderconfiguration.h"

#include <QByteArray>
#include <QString>

// One request to the service, checked against its schema: a JSON object
// on one line with "method" and, as the method needs, "tunnel" (the
// client's name for the tunnel), "configuration" (the provider
// configuration's WireGuard keys, all texts), "killSwitch" (start: a
// Boolean, false when absent), "holdKillSwitchMs" (stop: how long the kill
// switch stays for a start that follows, 0 when absent) and "message";
// "list" takes nothing. Nothing that
// is not in the schema is accepted, and no text may hold a control
// character, so nothing can add a line to what goes to the device.
struct TunnelRequest
{
    enum class Method { Hello, Start, Stop, Statistics, ProviderMessage, List };

    Method method = Method::Hello;
    QString tunnel;
    WireGuardProviderConfiguration settings; // Start only
    bool killSwitch = false;                 // Start only
    QByteArray message;                      // ProviderMessage only
    int holdKillSwitchMs = 0;                // Stop only

    static constexpr int maximumHoldMs = 10000;

    struct Refusal
    {
        QString code; // "malformed_request", "unknown_method", "invalid_value"
        QString message;
    };

    static Result<TunnelRequest, Refusal> parse(const QByteArray &line);
};
