#pragma once

#include "hostmessenger.h"
#include "methodcall.h"
#include "methodreply.h"
#include "methodresult.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include <functional>

// Stands in for the host's WireGuard and VPN channels: a simulated tunnel
// that tests steer through its public fields, and per-method overrides that
// answer whatever a case needs, after an optional delay.
class FakeVpnHost
{
public:
    static inline const QString wireGuardChannel = QStringLiteral("app.corvane.client/wireguard");
    static inline const QString vpnChannel = QStringLiteral("app.corvane.client/vpn");

    struct Answer
    {
        MethodReply reply;
        int delayMs = 0;
    };
    using Script = std::function<Answer(const MethodCall &)>;

    // The simulated tunnel.
    bool supported = true;
    QString publicKey = QStringLiteral("ZGV2aWNlLXB1YmxpYy1rZXktZm9yLXRlc3RzLTEyMzQ=");
    bool up = false;
    qint64 rx = 0;
    qint64 tx = 0;
    qint64 handshakeMs = 0;           // 0: none yet
    int handshakeAfterMs = 50;        // after "connect"; negative: never
    int connectDelayMs = 20;
    qint64 connectedSinceMs = 0;      // reported by "getState" while up; 0: not sent

    explicit FakeVpnHost(HostMessenger *messenger)
        : m_messenger(messenger)
    {
        install(wireGuardChannel);
        install(vpnChannel);
    }

    // Replaces the simulated answer of one method.
    void script(const QString &channel, const QString &method, Script script)
    {
        m_scripts.insert(key(channel, method), std::move(script));
    }
    void unregister(const QString &channel) { m_messenger->setMethodCallHandler(channel, {}); }

    QList<MethodCall> calls(const QString &channel, const QString &method) const
    {
        return m_calls.value(key(channel, method));
    }
    int count(const QString &channel, const QString &method) const { return calls(channel, method).size(); }
    int wgCount(const QString &method) const { return count(wireGuardChannel, method); }

    QVariantMap statsMap() const
    {
        return {{QStringLiteral("up"), up},
                {QStringLiteral("rx"), rx},
                {QStringLiteral("tx"), tx},
                {QStringLiteral("handshakeMs"), handshakeMs}};
    }

private:
    static QString key(const QString &channel, const QString &method) { return channel + QLatin1Char('#') + method; }

    void install(const QString &channel)
    {
        m_messenger->setMethodCallHandler(channel, [this, channel](const MethodCall &call, const MethodResult &result) {
            m_calls[key(channel, call.method)].append(call);
            const Script script = m_scripts.value(key(channel, call.method));
            const Answer answer = script ? script(call) : simulate(channel, call);
            if (answer.delayMs <= 0) {
                result.reply(answer.reply);
                return;
            }
            QTimer::singleShot(answer.delayMs, &m_context, [result, reply = answer.reply] { result.reply(reply); });
        });
    }

    Answer simulate(const QString &channel, const MethodCall &call)
    {
        const QString &method = call.method;
        if (channel == vpnChannel) {
            if (method == QLatin1String("getState")) {
                QVariantMap state{{QStringLiteral("configInstalled"), true},
                                  {QStringLiteral("onDemand"), false},
                                  {QStringLiteral("killSwitch"), false},
                                  {QStringLiteral("killSwitchWanted"), false},
                                  {QStringLiteral("status"), up ? QStringLiteral("connected")
                                                                : QStringLiteral("disconnected")}};
                if (up && connectedSinceMs > 0)
                    state.insert(QStringLiteral("connectedSince"), connectedSinceMs);
                return {MethodReply::success(state)};
            }
            return {MethodReply::notImplemented()};
        }
        if (method == QLatin1String("isSupported"))
            return {MethodReply::success(supported)};
        if (method == QLatin1String("publicKey"))
            return {MethodReply::success(publicKey)};
        if (method == QLatin1String("stats"))
            return {MethodReply::success(statsMap())};
        if (method == QLatin1String("connect")) {
            up = true;
            if (handshakeAfterMs >= 0) {
                QTimer::singleShot(connectDelayMs + handshakeAfterMs, &m_context, [this] {
                    if (up)
                        handshakeMs = QDateTime::currentMSecsSinceEpoch();
                });
            }
            return {MethodReply::success(), connectDelayMs};
        }
        if (method == QLatin1String("disconnect") || method == QLatin1String("forget")) {
            up = false;
            handshakeMs = 0;
            return {MethodReply::success()};
        }
        return {MethodReply::notImplemented()};
    }

    QObject m_context; // timers die with the fake
    HostMessenger *m_messenger;
    QHash<QString, Script> m_scripts;
    QHash<QString, QList<MethodCall>> m_calls;
};
