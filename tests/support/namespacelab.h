#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

// Two network namespaces of a test's own, joined by a veth pair: a client
// side (where the tunnel service and the app run) and a server side with a
// real WireGuard peer (wireguard-go + wg). Names carry the test's pid, and
// everything is removed when the lab goes, whatever happened in between.
// Nothing here touches the machine's own namespace.
class NamespaceLab
{
public:
    // The server peer's addresses: on the veth, and inside the tunnel.
    static inline const QString serverVethAddress = QStringLiteral("198.18.0.1");
    static inline const QString clientVethAddress = QStringLiteral("198.18.0.2");
    static inline const QString serverVethAddress6 = QStringLiteral("fd98::1");
    static inline const QString clientVethAddress6 = QStringLiteral("fd98::2");
    static inline const QString serverTunnelAddress = QStringLiteral("10.66.0.1");
    static inline const QString serverTunnelAddress6 = QStringLiteral("fd66::1");
    static constexpr int serverPort = 51820;

    // Why the lab cannot run here (not root, no /dev/net/tun, a tool
    // missing); empty when it can.
    static QString skipReason();
    // Whether the lab can run here; says why not in the test's log.
    static bool canRun();

    NamespaceLab();
    ~NamespaceLab();
    NamespaceLab(const NamespaceLab &) = delete;
    NamespaceLab &operator=(const NamespaceLab &) = delete;

    bool setUp();
    // Moves the calling process's later sockets and children into the
    // client namespace (call before any other thread starts).
    bool enterClient();
    // Runs work on this thread inside a namespace, then comes back.
    static bool inNamespace(const QString &ns, const std::function<void()> &work);
    // Moves this thread into a namespace for good.
    static bool enter(const QString &ns);

    const QString &clientNamespace() const { return m_client; }
    const QString &serverNamespace() const { return m_server; }
    QString serverEndpoint() const { return QStringLiteral("%1:%2").arg(serverVethAddress).arg(serverPort); }
    const QString &serverPublicKey() const { return m_serverPublicKey; }
    // A prefix for the tunnel service's interfaces, unique to this run.
    QString interfacePrefix() const;
    QString tempPath(const QString &name) const { return m_dir.filePath(name); }

    // Lets a client key in, with its tunnel addresses.
    bool allowClient(const QString &publicKey, const QStringList &allowedIps);
    // A new key pair: {private, public}, Base64.
    static std::pair<QString, QString> generateKeys();

    // Rules, routes of every table and links of the client namespace, as
    // ip's JSON: equal snapshots mean nothing was left behind.
    QByteArray clientSnapshot() const;
    // The entries that are in only one of two snapshots ("+" after, "-"
    // before), for a failure message; empty when they are equal.
    static QString difference(const QByteArray &before, const QByteArray &after);
    // What changed in the client namespace since `before`; empty when nothing.
    QString changesSince(const QByteArray &before) const;
    // One echo answered from inside the client namespace (a few tries).
    bool pingFromClient(const QString &address, int tries = 5) const;
    // The server peer's WireGuard interface taken down (a dead peer) or up.
    bool setServerPeerUp(bool up) const;
    // getent's answer for a name, asked in the client namespace with the
    // given file bind-mounted over /etc/resolv.conf in a mount namespace of
    // its own (the machine's file is never touched). Empty when not found.
    QByteArray lookUpFromClient(const QString &name, const QString &resolverFile) const;

    // Counts, in the server namespace, what arrives from the client's veth
    // addresses outside the tunnel (not its own UDP, not neighbour discovery).
    bool countArrivals() const;
    // Packets counted so far; -1 before countArrivals.
    qint64 arrivals() const;
    // Keeps sending UDP datagrams and TCP SYNs (IPv4 and IPv6) from the
    // client namespace to the server's veth addresses, one round every
    // millisecond or so, while work runs; how many rounds went.
    int probeWhile(const std::function<void()> &work) const;

    // Runs a program to its end in a namespace (empty: this one).
    static bool run(const QString &ns, const QStringList &command, QByteArray *output = nullptr,
                    const QByteArray &input = {});

private:
    void tearDown();

    QTemporaryDir m_dir;
    QString m_client;
    QString m_server;
    QString m_serverInterface;
    QString m_serverPublicKey;
    bool m_created = false;
};

// Fails the test when the client namespace is not as `before` left it,
// naming what differs.
#define QVERIFY_CLIENT_AS_BEFORE(lab, before)                                                                          \
    do {                                                                                                               \
        const QString labChanges = (lab).changesSince(before);                                                         \
        QVERIFY2(labChanges.isEmpty(), qPrintable(labChanges));                                                        \
    } while (false)
