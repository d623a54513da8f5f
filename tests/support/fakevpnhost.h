#pragma once

#include "hostmessenger.h"
#include "methodcall.h"
#include "methodreply.h"
#include "methodresult.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <utility>

// Stands in for the operating system's VPN service behind the host: answers
// the WireGuard and VPN control channels from a simulated tunnel and system
// configuration that tests steer through the public fields, records every
// call, and lets a test replace the answer of one method (after an optional
// delay) or hold calls unanswered until it releases them.
class FakeVpnHost
{
public:
    static inline const QString wireGuardChannel = QStringLiteral("app.corvane.client/wireguard");
    static inline const QString vpnChannel = QStringLiteral("app.corvane.client/vpn");

    struct Answer
    {
        Corvane::MethodReply reply;
        int delayMs = 0;
    };
    using Script = std::function<Answer(const Corvane::MethodCall &)>;

    static QString devicePublicKey() { return QString::fromLatin1(QByteArray(32, 'k').toBase64()); }

    // --- The simulated tunnel ---
    bool supported = true;
    QString publicKey = devicePublicKey();
    // Error code "publicKey" answers with; empty: the key.
    QString keyError;
    // Error code "connect" answers with; empty: the tunnel starts.
    QString connectError;
    // The details of either error.
    QVariant connectErrorDetails;
    int connectDelayMs = 20;
    bool tunnelUp = false;
    qint64 rx = 2048;
    qint64 tx = 1024;
    // A fixed last handshake (ms since the epoch); 0: the one the timing below gives.
    qint64 handshakeMs = 0;
    // After "connect" has answered, the first handshake shows this much later; negative: never.
    int handshakeAfterMs = 50;
    // How old the reported handshake is (a stale one means reconnecting).
    qint64 handshakeAgeMs = 0;

    // --- The system's VPN configuration ---
    bool configInstalled = false;
    bool onDemand = false;
    bool killSwitch = false;
    bool killSwitchWanted = false;
    // Reported by "getState" while the tunnel is up; 0: not sent.
    qint64 connectedSinceMs = 0;
    // "getState": the tunnel-failure text the host reports.
    std::optional<QString> failure;
    QList<bool> autoConnectRequests; // "setAutoConnect" enabled values, in order
    QList<bool> killSwitchRequests;

    // Calls held unanswered until releaseHeld(), by "wg."/"vpn." and method name.
    QSet<QString> holdCalls;
    QList<std::function<void()>> held;

    explicit FakeVpnHost(Corvane::HostMessenger *messenger)
        : m_messenger(messenger)
    {
        install(wireGuardChannel);
        install(vpnChannel);
    }

    ~FakeVpnHost()
    {
        m_messenger->setMethodCallHandler(wireGuardChannel, {});
        m_messenger->setMethodCallHandler(vpnChannel, {});
    }

    // Replaces the simulated answer of one method; an empty script restores it.
    void script(const QString &channel, const QString &method, Script script)
    {
        m_scripts.insert(key(channel, method), std::move(script));
    }
    void unregister(const QString &channel) { m_messenger->setMethodCallHandler(channel, {}); }

    QList<Corvane::MethodCall> calls(const QString &channel, const QString &method) const
    {
        return m_calls.value(key(channel, method));
    }
    int count(const QString &channel, const QString &method) const { return calls(channel, method).size(); }
    int wgCount(const QString &method) const { return count(wireGuardChannel, method); }
    // By "wg.connect" or "vpn.getState".
    int count(const QString &call) const { return m_calls.value(qualifiedKey(call)).size(); }
    // Drops the record of calls so far (a long run keeps only what it reads).
    void forgetCalls() { m_calls.clear(); }

    // Answers the calls held so far, as the host state is now.
    void releaseHeld()
    {
        const auto pending = std::exchange(held, {});
        for (const auto &answer : pending)
            answer();
    }

    qint64 lastHandshakeMs() const
    {
        if (handshakeMs > 0)
            return handshakeMs;
        if (!tunnelUp || handshakeAfterMs < 0 || !m_sinceConnect.isValid()
            || m_sinceConnect.elapsed() < connectDelayMs + handshakeAfterMs)
            return 0;
        return QDateTime::currentMSecsSinceEpoch() - handshakeAgeMs;
    }

    QVariantMap statsMap() const
    {
        return {{QStringLiteral("up"), tunnelUp},
                {QStringLiteral("rx"), tunnelUp ? rx : 0},
                {QStringLiteral("tx"), tunnelUp ? tx : 0},
                {QStringLiteral("handshakeMs"), lastHandshakeMs()}};
    }

    QVariantMap state() const
    {
        QVariantMap map{
            {QStringLiteral("configInstalled"), configInstalled},
            {QStringLiteral("onDemand"), onDemand},
            {QStringLiteral("killSwitch"), killSwitch},
            {QStringLiteral("killSwitchWanted"), killSwitchWanted},
            {QStringLiteral("status"), tunnelUp ? QStringLiteral("connected") : QStringLiteral("disconnected")},
        };
        if (tunnelUp && connectedSinceMs > 0)
            map.insert(QStringLiteral("connectedSince"), connectedSinceMs);
        if (failure)
            map.insert(QStringLiteral("failure"), *failure);
        return map;
    }

private:
    static QString key(const QString &channel, const QString &method) { return channel + QLatin1Char('#') + method; }
    static QString qualifiedKey(const QString &call)
    {
        const QString prefix = call.section(QLatin1Char('.'), 0, 0);
        const QString method = call.section(QLatin1Char('.'), 1);
        return key(prefix == QLatin1String("wg") ? wireGuardChannel : vpnChannel, method);
    }
    static QString qualified(const QString &channel, const QString &method)
    {
        return (channel == wireGuardChannel ? QStringLiteral("wg.") : QStringLiteral("vpn.")) + method;
    }

    void install(const QString &channel)
    {
        m_messenger->setMethodCallHandler(
            channel, [this, channel](const Corvane::MethodCall &call, const Corvane::MethodResult &result) {
                m_calls[key(channel, call.method)].append(call);
                if (holdCalls.contains(qualified(channel, call.method))) {
                    held.append([this, channel, call, result] { answer(channel, call, result); });
                    return;
                }
                answer(channel, call, result);
            });
    }

    void answer(const QString &channel, const Corvane::MethodCall &call, const Corvane::MethodResult &result)
    {
        const Script script = m_scripts.value(key(channel, call.method));
        const Answer answer = script ? script(call) : simulate(channel, call);
        if (answer.delayMs <= 0) {
            result.reply(answer.reply);
            return;
        }
        QTimer::singleShot(answer.delayMs, &m_context, [result, reply = answer.reply] { result.reply(reply); });
    }

    Answer simulate(const QString &channel, const Corvane::MethodCall &call)
    {
        const QString &method = call.method;
        if (channel == vpnChannel)
            return simulateVpn(call);
        if (method == QLatin1String("isSupported"))
            return {Corvane::MethodReply::success(supported)};
        if (method == QLatin1String("publicKey")) {
            if (!keyError.isEmpty())
                return {Corvane::MethodReply::error(keyError, QStringLiteral("refused by the script"),
                                                    connectErrorDetails)};
            return {Corvane::MethodReply::success(publicKey)};
        }
        if (method == QLatin1String("stats"))
            return {Corvane::MethodReply::success(statsMap())};
        if (method == QLatin1String("connect")) {
            if (!connectError.isEmpty())
                return {Corvane::MethodReply::error(connectError, QStringLiteral("refused by the script"),
                                                    connectErrorDetails)};
            tunnelUp = true;
            configInstalled = true;
            handshakeMs = 0;
            m_sinceConnect.start();
            return {Corvane::MethodReply::success(), connectDelayMs};
        }
        if (method == QLatin1String("disconnect") || method == QLatin1String("forget")) {
            tunnelUp = false;
            handshakeMs = 0;
            if (method == QLatin1String("forget"))
                configInstalled = false;
            return {Corvane::MethodReply::success()};
        }
        return {Corvane::MethodReply::notImplemented()};
    }

    Answer simulateVpn(const Corvane::MethodCall &call)
    {
        const QString &method = call.method;
        const bool enabled = call.argument(QStringLiteral("enabled")).toBool();
        if (method == QLatin1String("getState"))
            return {Corvane::MethodReply::success(state())};
        if (method == QLatin1String("setAutoConnect")) {
            autoConnectRequests.append(enabled);
            onDemand = enabled && configInstalled;
            return {Corvane::MethodReply::success(state())};
        }
        if (method == QLatin1String("setKillSwitch")) {
            killSwitchRequests.append(enabled);
            killSwitchWanted = enabled;
            if (configInstalled)
                killSwitch = enabled;
            return {Corvane::MethodReply::success(state())};
        }
        if (method == QLatin1String("blockReconnects")) {
            onDemand = false;
            return {Corvane::MethodReply::success()};
        }
        if (method == QLatin1String("removeConfiguration")) {
            configInstalled = false;
            onDemand = false;
            tunnelUp = false;
            return {Corvane::MethodReply::success()};
        }
        return {Corvane::MethodReply::notImplemented()};
    }

    QObject m_context; // timers die with the fake
    Corvane::HostMessenger *m_messenger;
    QHash<QString, Script> m_scripts;
    QHash<QString, QList<Corvane::MethodCall>> m_calls;
    QElapsedTimer m_sinceConnect;
};
