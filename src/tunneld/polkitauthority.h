#pragma once

#include "accesspolicy.h"

#include <QObject>
#include <QString>

#include <functional>

// Asks polkit on the system bus whether a connecting process may manage
// tunnels, as desktop VPN services do: the subject is the peer's process
// (pid and start time, so a reused pid is not mistaken for it) with the uid
// the kernel gave for the socket. No interaction is asked for: the service
// has no one to show a prompt to. When polkit cannot be asked (no system
// bus, no polkitd, no answer in time) the answer is no.
class PolkitAuthority : public QObject
{
    Q_OBJECT

public:
    static inline const QString manageTunnelsAction = QStringLiteral("app.corvane.tunneld.manage-tunnels");
    static constexpr int answerLimitMs = 10000;

    explicit PolkitAuthority(QObject *parent = nullptr);

    // done(allowed, reason) is called once, later, unless context goes first.
    void check(const AccessPolicy::Peer &peer, QObject *context, std::function<void(bool, QString)> done);
};
