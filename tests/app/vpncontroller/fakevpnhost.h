#pragma once

#include "hostmessenger.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QVariantMap>

#include <optional>

// Stands in for the operating system's VPN service behind the host: answers
// the WireGuard and VPN control channels as the test scripts it, and counts
// every call. The tunnel "comes up" on "connect" and reports a handshake
// after a scripted delay.
class FakeVpnHost
{
public:
    static inline const QString wireGuardChannel = QStringLiteral("app.corvane.client/wireguard");
    static inline const QString vpnChannel = QStringLiteral("app.corvane.client/vpn");

    explicit FakeVpnHost(HostMessenger *messenger)
        : m_messenger(messenger)
    {
        messenger->setMethodCallHandler(wireGuardChannel, [this](const MethodCall &call, const MethodResult &result) {
            ++calls[QStringLiteral("wg.") + call.method];
            answerWireGuard(call, result);
        });
        messenger->setMethodCallHandler(vpnChannel, [this](const MethodCall &call, const MethodResult &result) {
            ++calls[QStringLiteral("vpn.") + call.method];
            answerVpn(call, result);
        });
    }

    ~FakeVpnHost()
    {
        m_messenger->setMethodCallHandler(wireGuardChannel, {});
        m_messenger->setMethodCallHandler(vpnChannel, {});
    }

    int count(const QString &call) const { return calls.value(call); }

    // --- Script ---
    // Error code "connect" answers with; empty: the tunnel starts.
    QString connectError;
    // After "connect", the first handshake shows this much later; negative: never.
    int handshakeAfterMs = 50;
    // How old the reported handshake is (a stale one means reconnecting).
    qint64 handshakeAgeMs = 0;
    // "getState": the tunnel-failure text the host reports.
    std::optional<QString> failure;

    // --- System state as the host keeps it ---
    bool tunnelUp = false;
    bool configInstalled = false;
    bool onDemand = false;
    bool killSwitch = false;
    bool killSwitchWanted = false;
    QList<bool> autoConnectRequests; // "setAutoConnect" enabled values, in order
    QList<bool> killSwitchRequests;
    QHash<QString, int> calls;

    static QString publicKey() { return QString::fromLatin1(QByteArray(32, 'k').toBase64()); }

    QVariantMap state() const
    {
        QVariantMap map{
            {QStringLiteral("configInstalled"), configInstalled},
            {QStringLiteral("onDemand"), onDemand},
            {QStringLiteral("killSwitch"), killSwitch},
            {QStringLiteral("killSwitchWanted"), killSwitchWanted},
            {QStringLiteral("status"), tunnelUp ? QStringLiteral("connected") : QStringLiteral("disconnected")},
        };
        if (failure)
            map.insert(QStringLiteral("failure"), *failure);
        return map;
    }

private:
    void answerWireGuard(const MethodCall &call, const MethodResult &result)
    {
        const QString &method = call.method;
        if (method == QLatin1String("isSupported")) {
            result.success(true);
        } else if (method == QLatin1String("publicKey")) {
            result.success(publicKey());
        } else if (method == QLatin1String("connect")) {
            if (!connectError.isEmpty()) {
                result.error(connectError, QStringLiteral("refused by the script"));
                return;
            }
            tunnelUp = true;
            configInstalled = true;
            m_sinceConnect.start();
            result.success();
        } else if (method == QLatin1String("disconnect")) {
            tunnelUp = false;
            result.success();
        } else if (method == QLatin1String("stats")) {
            qint64 handshakeMs = 0;
            if (tunnelUp && handshakeAfterMs >= 0 && m_sinceConnect.isValid()
                && m_sinceConnect.elapsed() >= handshakeAfterMs)
                handshakeMs = QDateTime::currentMSecsSinceEpoch() - handshakeAgeMs;
            result.success(QVariantMap{
                {QStringLiteral("up"), tunnelUp},
                {QStringLiteral("rx"), tunnelUp ? 2048 : 0},
                {QStringLiteral("tx"), tunnelUp ? 1024 : 0},
                {QStringLiteral("handshakeMs"), handshakeMs},
            });
        } else if (method == QLatin1String("forget")) {
            configInstalled = false;
            result.success();
        } else {
            result.notImplemented();
        }
    }

    void answerVpn(const MethodCall &call, const MethodResult &result)
    {
        const QString &method = call.method;
        const bool enabled = call.argument(QStringLiteral("enabled")).toBool();
        if (method == QLatin1String("getState")) {
            result.success(state());
        } else if (method == QLatin1String("setAutoConnect")) {
            autoConnectRequests.append(enabled);
            onDemand = enabled && configInstalled;
            result.success(state());
        } else if (method == QLatin1String("setKillSwitch")) {
            killSwitchRequests.append(enabled);
            killSwitchWanted = enabled;
            if (configInstalled)
                killSwitch = enabled;
            result.success(state());
        } else if (method == QLatin1String("blockReconnects")) {
            onDemand = false;
            result.success();
        } else if (method == QLatin1String("removeConfiguration")) {
            configInstalled = false;
            onDemand = false;
            tunnelUp = false;
            result.success();
        } else {
            result.notImplemented();
        }
    }

    HostMessenger *m_messenger;
    QElapsedTimer m_sinceConnect;
};
