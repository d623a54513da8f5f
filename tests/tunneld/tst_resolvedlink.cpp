// The tunnel's DNS through systemd-resolved, against a stand-in for
// org.freedesktop.resolve1 on a private bus (run inside dbus-run-session;
// the test points the "system bus" at it): the calls carry resolved's own
// signatures and values, and an error from resolved is reported.

#include "resolvedlink.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QTest>
#include <QThread>

namespace {

const QString service = QStringLiteral("org.freedesktop.resolve1");
const char serverConnection[] = "fake-resolved";

// Answers every Manager call, keeping its name, signature and arguments;
// refuses one method when told to.
class FakeResolved : public QDBusVirtualObject
{
public:
    struct Call
    {
        QString method;
        QString signature;
        QList<QVariant> arguments;
    };

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        QMutexLocker lock(&m_mutex);
        m_calls.append({message.member(), message.signature(), message.arguments()});
        if (message.member() == m_refused)
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                                     QStringLiteral("not allowed")));
        else
            connection.send(message.createReply());
        return true;
    }

    QList<Call> calls()
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    void refuse(const QString &method)
    {
        QMutexLocker lock(&m_mutex);
        m_refused = method;
        m_calls.clear();
    }

private:
    QMutex m_mutex;
    QList<Call> m_calls;
    QString m_refused;
};

} // namespace

class TestResolvedLink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        const QByteArray session = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        QVERIFY2(!session.isEmpty(), "run inside dbus-run-session");
        // Before anything asks for the system bus: it is the private one.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", session);
        QVERIFY(!ResolvedLink::isRunning());
        m_bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromLatin1(session), QString::fromLatin1(serverConnection)));
        QVERIFY(m_bus->isConnected());
        // Answers on a thread of its own: the service's calls block this one.
        m_resolved.moveToThread(&m_thread);
        m_thread.start();
        QVERIFY(m_bus->registerVirtualObject(QStringLiteral("/org/freedesktop/resolve1"), &m_resolved));
        QVERIFY(m_bus->registerService(service));
        QTRY_VERIFY(ResolvedLink::isRunning());
    }

    void linkGetsTheTunnelsServersAndEveryName()
    {
        m_resolved.refuse({});
        QCOMPARE(ResolvedLink::configure(7, {QStringLiteral("10.66.0.1"), QStringLiteral("fd66::1")}).error(),
                 QString());
        const QList<FakeResolved::Call> calls = m_resolved.calls();
        QCOMPARE(calls.size(), 3);

        QCOMPARE(calls[0].method, QStringLiteral("SetLinkDNS"));
        QCOMPARE(calls[0].signature, QStringLiteral("ia(iay)"));
        QCOMPARE(calls[0].arguments.value(0).toInt(), 7);
        const QDBusArgument servers = calls[0].arguments.value(1).value<QDBusArgument>();
        QList<std::pair<int, QByteArray>> seen;
        servers.beginArray();
        while (!servers.atEnd()) {
            int family = 0;
            QByteArray address;
            servers.beginStructure();
            servers >> family >> address;
            servers.endStructure();
            seen.append({family, address});
        }
        servers.endArray();
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[0], std::make_pair(2 /* AF_INET */, QByteArray("\x0a\x42\x00\x01", 4)));
        QCOMPARE(seen[1].first, 10 /* AF_INET6 */);
        QCOMPARE(seen[1].second.size(), 16);
        QCOMPARE(seen[1].second.left(2), QByteArray("\xfd\x66", 2));

        QCOMPARE(calls[1].method, QStringLiteral("SetLinkDomains"));
        QCOMPARE(calls[1].signature, QStringLiteral("ia(sb)"));
        const QDBusArgument domains = calls[1].arguments.value(1).value<QDBusArgument>();
        QString domain;
        bool routingOnly = false;
        domains.beginArray();
        domains.beginStructure();
        domains >> domain >> routingOnly;
        domains.endStructure();
        QVERIFY(domains.atEnd());
        domains.endArray();
        // "~.": every name, as a routing domain only.
        QCOMPARE(domain, QStringLiteral("."));
        QVERIFY(routingOnly);

        QCOMPARE(calls[2].method, QStringLiteral("SetLinkDefaultRoute"));
        QCOMPARE(calls[2].signature, QStringLiteral("ib"));
        QCOMPARE(calls[2].arguments.value(1).toBool(), true);
    }

    void revertAndRefusals()
    {
        m_resolved.refuse({});
        QCOMPARE(ResolvedLink::revert(7).error(), QString());
        QCOMPARE(m_resolved.calls().value(0).method, QStringLiteral("RevertLink"));
        QCOMPARE(m_resolved.calls().value(0).signature, QStringLiteral("i"));

        m_resolved.refuse(QStringLiteral("SetLinkDomains"));
        const QString error = ResolvedLink::configure(7, {QStringLiteral("10.66.0.1")}).error();
        QVERIFY(error.contains(QLatin1String("SetLinkDomains")));
        QCOMPARE(m_resolved.calls().size(), 2); // nothing after the refusal
    }

    void cleanupTestCase()
    {
        if (m_bus)
            m_bus->unregisterObject(QStringLiteral("/org/freedesktop/resolve1"));
        m_bus.reset();
        QDBusConnection::disconnectFromBus(QString::fromLatin1(serverConnection));
        m_thread.quit();
        m_thread.wait();
    }

private:
    QThread m_thread;
    FakeResolved m_resolved;
    std::unique_ptr<QDBusConnection> m_bus;
};

QTEST_GUILESS_MAIN(TestResolvedLink)
#include "tst_resolvedlink.moc"
