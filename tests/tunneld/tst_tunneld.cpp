// The privileged tunnel service. Its request checks run everywhere; the rest
// runs corvane-tunneld for real (as root) in network namespaces of its own,
// against a WireGuard peer in a second namespace, and compares the client
// namespace's rules, routes and links before and after.

#include "namespacelab.h"
#include "requestlines.h"
#include "servicerun.h"
#include "tunnelrequest.h"
#include "uapiclient.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QThread>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <QElapsedTimer>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <pwd.h>

#include <memory>

using namespace RequestLines;

namespace {

const QString validKey = QStringLiteral("YNqHbfBQKaGvzefSSyJHg8+u7FgjHCTxBpAkv2rwbm0=");

// A plain non-blocking connection, so a test can hold thousands and decide
// itself what it reads.
int connectRaw(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = path.toLocal8Bit();
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What the service sent until it closed or went quiet for quietMs.
QByteArray readUntilClosed(int fd, int quietMs, bool *closed)
{
    QByteArray received;
    char buffer[4096];
    pollfd waiting{fd, POLLIN, 0};
    *closed = false;
    while (::poll(&waiting, 1, quietMs) > 0) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count <= 0) {
            *closed = count == 0 || errno != EAGAIN;
            break;
        }
        received.append(buffer, count);
    }
    return received;
}

qint64 residentKilobytes(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &entry : status.readAll().split('\n')) {
        if (entry.startsWith("VmRSS:"))
            return entry.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}
const QByteArray originalResolver("# the machine's own\nnameserver 198.18.0.1\n");

} // namespace

class TestTunneld : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void requestChecks_data();
    void requestChecks();
    void deviceRequestLines();

    void initTestCase();
    void tunnelUpAndDown();
    void refusalsChangeNothing();
    void tunnelOutlivesItsClient();
    void onlyItsOwnerSeesATunnel();
    void secondStartKeepsTheOriginals_data();
    void secondStartKeepsTheOriginals();
    void restartAdoptsOrRestores_data();
    void restartAdoptsOrRestores();
    void clientThatNeverReadsIsDropped();
    void connectionFloodIsBounded();
    void polkitDecidesForOtherUsers();
    void cleanupTestCase();

private:
    bool labReady();
    QJsonObject goodConfiguration() const;
    QString systemBusSocket() const { return m_lab->tempPath(QStringLiteral("system_bus_socket")); }
    QString resolverPath() const;
    // The sysctl a tunnel sets, as the client namespace has it.
    QByteArray clientSysctl() const;

    std::unique_ptr<NamespaceLab> m_lab;
    std::unique_ptr<ServiceRun> m_service;
    QString m_clientPrivateKey;
    QString m_clientPublicKey;
    QByteArray m_pristine; // the client namespace before any tunnel
    QString m_otherUser;   // a second allowed user, made for this run
    uid_t m_otherUid = 0;
    gid_t m_otherGid = 0;
};

void TestTunneld::requestChecks_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("refusal"); // empty: accepted

    const QJsonObject good = configuration(validKey, validKey, QStringLiteral("198.18.0.1:51820"));
    const auto with = [&](const char *key, const QString &value) {
        QJsonObject changed = good;
        changed.insert(QString::fromLatin1(key), value);
        return line(startRequest(QStringLiteral("t1"), changed)).trimmed();
    };

    QTest::newRow("hello") << QByteArray(R"({"method":"hello"})") << QString();
    QTest::newRow("start") << line(startRequest(QStringLiteral("t1"), good)).trimmed() << QString();
    QJsonObject withKillSwitch = startRequest(QStringLiteral("t1"), good);
    withKillSwitch.insert(QStringLiteral("killSwitch"), true);
    QTest::newRow("kill switch") << line(withKillSwitch).trimmed() << QString();
    withKillSwitch.insert(QStringLiteral("killSwitch"), QStringLiteral("yes"));
    QTest::newRow("kill switch not a Boolean") << line(withKillSwitch).trimmed() << QStringLiteral("malformed_request");
    QTest::newRow("IPv6 endpoint") << with("wgEndpoint", QStringLiteral("[fd00::1]:51820")) << QString();
    QTest::newRow("list") << QByteArray(R"({"method":"list"})") << QString();
    QTest::newRow("stop holding the kill switch")
        << QByteArray(R"({"method":"stop","tunnel":"t1","holdKillSwitchMs":3000})") << QString();
    QTest::newRow("hold too long") << QByteArray(R"({"method":"stop","tunnel":"t1","holdKillSwitchMs":600000})")
                                   << QStringLiteral("malformed_request");
    QTest::newRow("not JSON") << QByteArray("start t1") << QStringLiteral("malformed_request");
    QTest::newRow("an array") << QByteArray("[1,2]") << QStringLiteral("malformed_request");
    QTest::newRow("unknown method") << QByteArray(R"({"method":"shell"})") << QStringLiteral("unknown_method");
    QTest::newRow("unknown field") << QByteArray(R"({"method":"hello","x":1})") << QStringLiteral("malformed_request");
    QTest::newRow("tunnel name with a slash")
        << line(tunnelRequest("stop", QStringLiteral("../x"))).trimmed() << QStringLiteral("malformed_request");
    QTest::newRow("number value") << QByteArray(R"({"method":"start","tunnel":"t","configuration":{"wgMtu":1420}})")
                                  << QStringLiteral("malformed_request");
    QTest::newRow("unknown configuration key")
        << with("wgPostUp", QStringLiteral("rm -rf /")) << QStringLiteral("malformed_request");
    QTest::newRow("newline in the endpoint")
        << with("wgEndpoint", QStringLiteral("198.18.0.1:51820\nprivate_key=00")) << QStringLiteral("invalid_value");
    QTest::newRow("newline in a range") << with("wgAllowedIps", QStringLiteral("0.0.0.0/0\nallowed_ip=::/0"))
                                        << QStringLiteral("invalid_value");
    QTest::newRow("endpoint name") << with("wgEndpoint", QStringLiteral("vpn.example.com:51820"))
                                   << QStringLiteral("invalid_value");
    QTest::newRow("endpoint without port")
        << with("wgEndpoint", QStringLiteral("198.18.0.1")) << QStringLiteral("invalid_value");
    QTest::newRow("short key") << with("wgPeerPublicKey", QStringLiteral("c2hvcnQ="))
                               << QStringLiteral("invalid_value");
    QTest::newRow("not a range") << with("wgAddress", QStringLiteral("10.66.0.2")) << QStringLiteral("invalid_value");
    QTest::newRow("MTU too small") << with("wgMtu", QStringLiteral("100")) << QStringLiteral("invalid_value");
    QTest::newRow("DNS servers") << with("wgDns", QStringLiteral("10.66.0.1, fd66::1")) << QString();
    QTest::newRow("DNS scope id with options")
        << with("wgDns", QStringLiteral("fe80::1%lo options rotate ndots:15")) << QStringLiteral("invalid_value");
    QTest::newRow("DNS scope id") << with("wgDns", QStringLiteral("fe80::1%2")) << QStringLiteral("invalid_value");
    QTest::newRow("DNS name") << with("wgDns", QStringLiteral("dns.example.com")) << QStringLiteral("invalid_value");
    QTest::newRow("DNS with a word after")
        << with("wgDns", QStringLiteral("10.66.0.1 search evil")) << QStringLiteral("invalid_value");
    QTest::newRow("no allowed ranges") << with("wgAllowedIps", QString()) << QStringLiteral("invalid_value");
}

void TestTunneld::requestChecks()
{
    QFETCH(QByteArray, request);
    QFETCH(QString, refusal);
    const auto parsed = TunnelRequest::parse(request);
    QCOMPARE(parsed.ok(), refusal.isEmpty());
    if (!parsed) {
        QCOMPARE(parsed.error().code, refusal);
        QVERIFY(!parsed.error().message.isEmpty());
    }
}

void TestTunneld::deviceRequestLines()
{
    const auto parsed = TunnelRequest::parse(
        line(startRequest(QStringLiteral("t1"), configuration(validKey, validKey, QStringLiteral("[fd00::1]:51820")))));
    QVERIFY(parsed);
    const QList<QByteArray> lines = UapiClient::setRequest(parsed->settings, 51820).split('\n');
    QCOMPARE(lines.first(), QByteArray("set=1"));
    QVERIFY(lines.contains("endpoint=[fd00::1]:51820"));
    QVERIFY(lines.contains("fwmark=51820"));
    QVERIFY(lines.contains("allowed_ip=0.0.0.0/0"));
    QVERIFY(lines.contains("allowed_ip=::/0"));
    // Ends with one blank line: nothing after it reaches the device.
    QCOMPARE(lines.mid(lines.size() - 2), (QList<QByteArray>{QByteArray(), QByteArray()}));
}

void TestTunneld::initTestCase()
{
    if (!NamespaceLab::skipReason().isEmpty())
        return;
    m_lab = std::make_unique<NamespaceLab>();
    QVERIFY(m_lab->setUp());
    std::tie(m_clientPrivateKey, m_clientPublicKey) = admitClient(*m_lab);
    QVERIFY(!m_clientPublicKey.isEmpty());
    // Other users must reach the socket to be refused by the service itself.
    QFile::setPermissions(m_lab->tempPath({}),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                              | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    m_service = std::make_unique<ServiceRun>(m_lab->clientNamespace(), m_lab->tempPath(QStringLiteral("tunneld.sock")),
                                             m_lab->tempPath(QStringLiteral("state")), m_lab->interfacePrefix());
    m_otherUser = QStringLiteral("cvtest%1").arg(QCoreApplication::applicationPid() % 100000);
    QVERIFY(
        NamespaceLab::run({},
                          {QStringLiteral("useradd"), QStringLiteral("--system"), QStringLiteral("--no-create-home"),
                           QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin"), m_otherUser}));
    const passwd *other = ::getpwnam(qPrintable(m_otherUser));
    QVERIFY(other);
    m_otherUid = other->pw_uid;
    m_otherGid = other->pw_gid;
    m_service->setExtraArguments({QStringLiteral("--dns"), QStringLiteral("file"), QStringLiteral("--resolver-file"),
                                  resolverPath(), QStringLiteral("--allow-user"), m_otherUser});
    QVERIFY(ServiceRun::writeFile(resolverPath(), originalResolver));
    // The service's system bus is one this test brings up when it wants
    // polkit asked; until then polkit cannot be reached.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + systemBusSocket().toLocal8Bit());
    QVERIFY2(m_service->start(), qPrintable(m_service->log()));
    m_pristine = m_lab->clientSnapshot();
    QVERIFY(m_pristine.contains("\"dst\":\"default\""));
}

QString TestTunneld::resolverPath() const
{
    return m_lab->tempPath(QStringLiteral("resolv.conf"));
}

QByteArray TestTunneld::clientSysctl() const
{
    QByteArray value;
    NamespaceLab::run(m_lab->clientNamespace(),
                      {QStringLiteral("cat"), QStringLiteral("/proc/sys/net/ipv4/conf/all/src_valid_mark")}, &value);
    return value;
}

bool TestTunneld::labReady()
{
    return NamespaceLab::canRun() && m_lab && m_service;
}

QJsonObject TestTunneld::goodConfiguration() const
{
    return configuration(m_clientPrivateKey, m_lab->serverPublicKey(), m_lab->serverEndpoint());
}

void TestTunneld::tunnelUpAndDown()
{
    if (!labReady())
        QSKIP("needs root and /dev/net/tun");
    auto socket = m_service->connect();
    QVERIFY(socket);
    const auto started = ServiceRun::request(*socket, startRequest(QStringLiteral("updown"), goodConfiguration()));
    QVERIFY(started);
    QVERIFY2(started->value(QLatin1String("ok")).toBool(), qPrintable(m_service->log()));
    QVERIFY(started->value(QLatin1String("interface")).toString().startsWith(m_lab->interfacePrefix()));
    // The client hears of the first handshake unasked, with the counters.
    const auto handshake = ServiceRun::nextEvent(*socket, QStringLiteral("handshake"), 10000);
    QVERIFY2(handshake, qPrintable(m_service->log()));
    QCOMPARE(handshake->value(QLatin1String("tunnel")).toString(), QStringLiteral("updown"));
    QVERIFY(handshake->value(QLatin1String("stats")).toString().split(QLatin1Char(',')).value(2).toLongLong() > 0);

    const QByteArray up = m_lab->clientSnapshot();
    QVERIFY(up.contains("\"suppress_prefixlen\":0"));
    QVERIFY(up.contains("\"table\":\"51820\""));

    // Through the tunnel, both families, while the endpoint stays reachable.
    QVERIFY(m_lab->pingFromClient(NamespaceLab::serverTunnelAddress));
    QVERIFY(m_lab->pingFromClient(NamespaceLab::serverTunnelAddress6));
    // The main table's own routes still win: the veth's subnet is not tunnelled.
    QVERIFY(m_lab->pingFromClient(NamespaceLab::serverVethAddress));

    const auto stats = ServiceRun::request(*socket, tunnelRequest("statistics", QStringLiteral("updown")));
    QVERIFY(stats);
    QVERIFY(stats->value(QLatin1String("handshake")).toInteger() > 0);
    QVERIFY(stats->value(QLatin1String("rx")).toInteger() > 0);
    QVERIFY(stats->value(QLatin1String("tx")).toInteger() > 0);
    QJsonObject message = tunnelRequest("providerMessage", QStringLiteral("updown"));
    message.insert(QStringLiteral("message"), QStringLiteral("WG_STATS"));
    const auto answer = ServiceRun::request(*socket, message);
    QVERIFY(answer);
    QCOMPARE(answer->value(QLatin1String("reply")).toString().split(QLatin1Char(',')).size(), 3);

    const auto stopped = ServiceRun::request(*socket, tunnelRequest("stop", QStringLiteral("updown")));
    QVERIFY(stopped && stopped->value(QLatin1String("ok")).toBool());
    QVERIFY_CLIENT_AS_BEFORE(*m_lab, m_pristine);
}

void TestTunneld::refusalsChangeNothing()
{
    if (!labReady())
        QSKIP("needs root and /dev/net/tun");
    const auto with = [&](const char *key, const QString &value) {
        QJsonObject changed = goodConfiguration();
        changed.insert(QString::fromLatin1(key), value);
        return line(startRequest(QStringLiteral("refused"), changed));
    };
    struct Case
    {
        const char *name;
        QByteArray request;
        const char *error;
    };
    const QList<Case> cases{
        {"malformed", "{\"method\":\"start\",\n", "malformed_request"},
        {"bad endpoint", with("wgEndpoint", QStringLiteral("198.18.0.1:99999")), "invalid_value"},
        {"bad key", with("wgPrivateKey", QStringLiteral("not-a-key")), "invalid_value"},
        {"newline in a value", with("wgAddress", QStringLiteral("10.66.0.2/32\nfwmark=0")), "invalid_value"},
        {"too long", QByteArray(64 * 1024, 'x') + '\n', "request_too_long"},
    };
    for (const Case &each : cases) {
        auto socket = m_service->connect();
        QVERIFY(socket);
        const auto reply = ServiceRun::request(*socket, each.request);
        QVERIFY2(reply, each.name);
        QVERIFY2(!reply->value(QLatin1String("ok")).toBool(), each.name);
        QCOMPARE(reply->value(QLatin1String("error")).toString(), QString::fromLatin1(each.error));
        QVERIFY2(!reply->value(QLatin1String("message")).toString().isEmpty(), each.name);
    }

    // Another user, with a request that would otherwise start a tunnel.
    const auto refused =
        m_service->requestAs(65534, 65534, line(startRequest(QStringLiteral("nobody"), goodConfiguration())));
    QVERIFY(refused);
    QCOMPARE(refused->value(QLatin1String("error")).toString(), QStringLiteral("not_allowed"));
    QVERIFY(m_service->log().contains(QLatin1String("refused a client: uid 65534")));

    QVERIFY_CLIENT_AS_BEFORE(*m_lab, m_pristine);
}

void TestTunneld::tunnelOutlivesItsClient()
{
    if (!labReady())
        QSKIP("needs root and /dev/net/tun");
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    {
        auto socket = m_service->connect();
        QVERIFY(socket);
        const auto started = ServiceRun::request(*socket, startRequest(QStringLiteral("orphan"), goodConfiguration()));
        QVERIFY(started && started->value(QLatin1String("ok")).toBool());
    }
    QTRY_VERIFY_WITH_TIMEOUT(
        m_service->log().contains(QLatin1String("tunnel orphan went away; the tunnel keeps running")), 10000);
    QVERIFY(m_lab->pingFromClient(NamespaceLab::serverTunnelAddress));

    // A new client finds it, and can tell it is the one of its configuration.
    auto socket = m_service->connect();
    QVERIFY(socket);
    const auto listed = ServiceRun::request(*socket, QJsonObject{{QStringLiteral("method"), QStringLiteral("list")}});
    QVERIFY(listed);
    const QJsonArray tunnels = listed->value(QLatin1String("tunnels")).toArray();
    QCOMPARE(tunnels.size(), 1);
    const QJsonObject orphan = tunnels.at(0).toObject();
    QCOMPARE(orphan.value(QLatin1String("tunnel")).toString(), QStringLiteral("orphan"));
    QCOMPARE(orphan.value(QLatin1String("uid")).toInteger(), 0);
    QCOMPARE(orphan.value(QLatin1String("up")).toBool(), true);
    QCOMPARE(orphan.value(QLatin1String("killSwitch")).toBool(), false);
    QVERIFY(orphan.value(QLatin1String("since")).toInteger() >= before);
    QVERIFY(orphan.value(QLatin1String("since")).toInteger() <= QDateTime::currentMSecsSinceEpoch());
    const auto settings = WireGuardProviderConfiguration::parse(goodConfiguration().toVariantMap());
    QVERIFY(settings);
    QCOMPARE(orphan.value(QLatin1String("fingerprint")).toString().toLatin1(), settings->fingerprint());

    const auto stopped = ServiceRun::request(*socket, tunnelRequest("stop", QStringLiteral("orphan")));
    QVERIFY(stopped && stopped->value(QLatin1String("ok")).toBool());
    QVERIFY_CLIENT_AS_BEFORE(*m_lab, m_pristine);
}

void TestTunneld::onlyItsOwnerSeesATunnel()
{
    if (!labReady())
        QSKIP("needs root and /dev/net/tun");
    auto socket = m_service->connect();
    QVERIFY(socket);
    const auto started = ServiceRun::request(*socket, startRequest(QStringLiteral("roots"), goodConfiguration()));
    QVERIFY(started && started->value(QLatin1String("ok")).toBool());
    const QByteArray up = m_lab->clientSnapshot();

    const auto asOther = [&](const QJsonObject &request) {
        return m_service->requestAs(m_otherUid, m_otherGid, line(request)).value_or(QJsonObject());
    };
    QJsonObject message = tunnelRequest("providerMessage", QStringLiteral("roots"));
    message.insert(QStringLiteral("message"), QStringLiteral("WG_STATS"));
    // To another user, root's tunnel is not there at all.
    QCOMPARE(asOther({{QStringLiteral("method"), QStringLiteral("list")}}).value(QLatin1String("tunnels")).toArray(),
             QJsonArray());
    QCOMPARE(asOther(tunnelRequest("statistics", QStringLiteral("roots"))).value(QLatin1String("up")),
             QJsonValue(false));
    QCOMPARE(asOther(message).value(QLatin1String("reply")), QJsonValue(QJsonValue::Null));
    QCOMPARE(asOther(tunnelRequest("stop", QStringLiteral("roots"))).value(QLatin1String("ok")), QJsonValue(true));
    // ... and starting a second tunnel beside it is refused, not mixed in.
    const QJsonObject refused = asOther(startRequest(QStringLiteral("theirs"), goodConfiguration()));
    QCOMPARE(refused.value(QLatin1String("error")).toString(), QStringLiteral("busy"));
    QCOMPARE(m_lab->clientSnapshot(), up);
    QVERIFY(m_lab->pingFromClient(NamespaceLab::serverTunnelAddress));

    QVERIFY(ServiceRun::request(*socket, tunnelRequest("stop", QStringLiteral("roots")))
                ->value(QLatin1String("ok"))
                .toBool());
    // The other user's own tunnel: theirs to see, and root's to end.
    const QJsonObject theirs = asOther(startRequest(QStringLiteral("theirs"), goodConfiguration()));
    QVERIFY2(theirs.value(QLatin1String("ok")).toBool(), qPrintable(m_service->log()));
    const QJsonArray seen =
        asOther({{QStringLiteral("method"), QStringLiteral("list")}}).value(QLatin1String("tunnels")).toArray();
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.at(0).toObject().value(QLatin1String("uid")).toInteger(), qint64(m_otherUid));
    QVERIFY(ServiceRun::request(*socket, tunnelRequest("stop", QStringLiteral("theirs")))
                ->value(QLatin1String("ok"))
                .toBool());
    QVERIFY_CLIENT_AS_BEFORE(*m_lab, m_pristine);
}

void TestTunneld::secondStartKeepsTheOriginals_data()
{
    QTest::addColumn<bool>("firstStoppedFirst");
    QTest::newRow("start A, start B, stop A, stop B") << true;
    QTest::newRow("start A, start B, stop B, stop A") << false;
}

void TestTunneld::secondStartKeepsTheOriginals()
{
    if (!labReady())
        QSKIP("needs root and /dev/net/tun");
    QFETCH(bool, firstStoppedFirst);
    const QByteArray sysctl = clientSysctl();
    auto socket = m_service->connect();
    QVERIFY(socket);
    QJsonObject a = goodConfiguration();
    a.insert(QStringLiteral("wgDns"), QStringLiteral("10.66.0.1"));
    QJsonObject b = goodConfiguration();
    b.insert(QStringLiteral("wgDns"), QStringLiteral("10.66.0.53"));
    QVERIFY(ServiceRun::request(*socket, startRequest(QStringLiteral("a"), a))->value(QLatin1String("ok")).toBool());
    QVERIFY(ServiceRun::request(*socket, startRequest(QStringLiteral("b"), b))->value(QLatin1String("ok")).toBool());
    // B replaced A: only B's servers answer, through B.
    QVERIFY(ServiceRun::readFile(resolverPath()).endsWith("\nnameserver 10.66.0.53\n"));
    QVERIFY(m_lab->pingFromClient(NamespaceLab::serverTunnelAddress));

    const QStringList order = firstStoppedFirst ? QStringList{QStringLiteral("a"), QStringLiteral("b")}
                                                : QStringList{QStringLiteral("b"), QStringLiteral("a")};
    for (const QString &tunnel : order)
        QVERIFY(ServiceRun::request(*socket, tunnelRequest("stop", tunnel))->value(QLatin1String("ok")).toBool());
    QCOMPARE(ServiceRun::readFile(resolverPath()), originalResolver);
    QCOMPARE(clientSysctl(), sysctl);
    QVERIFY_CLIENT_AS_BEFORE(*m_lab, m_pristine);
}

void TestTunneld::restartAdoptsOrRestores_data()
{
    QTest::addColumn<bool>("deviceKilledToo");
    QTest::newRow("the device runs on: taken over") << false;
    QTest::newRow("the device is gone: undone") << true;
}

void TestTunneld::restartAdoptsOrRestores()
{
    if (!labReady())
        QSKIP("needs root and /dev/net/tun");
    QFETCH(bool, deviceKilledToo);
    auto socket = m_service->connect();
    QVERIFY(socket);
    const auto started = ServiceRun::request(*socket, startRequest(QStringLiteral("crash"), goodConfiguration()));
    QVERIFY(started && started->value(QLatin1String("ok")).toBool());
    QVERIFY(m_lab->pingFromClient(NamespaceLab::serverTunnelAddress));

    m_service->killHard();
    socket.reset();
    // The rules outlive the service (and would black-hole traffic without it).
    QVERIFY(m_lab->clientSnapshot().contains("\"suppress_prefixlen\":0"));
    const QFileInfo journal(m_lab->tempPath(QStringLiteral("state/journal.json")));
    QVERIFY(journal.exists());
    QCOMPARE(journal.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    const QString interfaceName = started->value(QLatin1String("interface")).toString();
    if (deviceKilledToo)
        QVERIFY(NamespaceLab::run({},
                                  {QStringLiteral("pkill"), QStringLiteral("-KILL"), QStringLiteral("-f"),
                                   QStringLiteral("wireguard-go -f %1$").arg(interfaceName)}));

    QVERIFY2(m_service->start(), qPrintable(m_service->log()));
    if (deviceKilledToo) {
        QVERIFY_CLIENT_AS_BEFORE(*m_lab, m_pristine);
        QVERIFY(m_service->log().contains(QLatin1String("undoing what a former run left of tunnel crash")));
        return;
    }
    // The restarted service runs it on, as its own.
    QVERIFY(m_lab->pingFromClient(NamespaceLab::serverTunnelAddress));
    socket = m_service->connect();
    QVERIFY(socket);
    const auto listed = ServiceRun::request(*socket, QJsonObject{{QStringLiteral("method"), QStringLiteral("list")}});
    QVERIFY(listed);
    const QJsonObject crash = listed->value(QLatin1String("tunnels")).toArray().at(0).toObject();
    QCOMPARE(crash.value(QLatin1String("tunnel")).toString(), QStringLiteral("crash"));
    QCOMPARE(crash.value(QLatin1String("up")).toBool(), true);
    QCOMPARE(crash.value(QLatin1String("interface")).toString(), interfaceName);
    const auto stats = ServiceRun::request(*socket, tunnelRequest("statistics", QStringLiteral("crash")));
    QVERIFY(stats && stats->value(QLatin1String("handshake")).toInteger() > 0);
    QVERIFY(ServiceRun::request(*socket, tunnelRequest("stop", QStringLiteral("crash")))
                ->value(QLatin1String("ok"))
                .toBool());
    QVERIFY_CLIENT_AS_BEFORE(*m_lab, m_pristine);
}

void TestTunneld::clientThatNeverReadsIsDropped()
{
    if (!labReady())
        QSKIP("needs root and /dev/net/tun");
    const qint64 before = residentKilobytes(m_service->pid());
    QVERIFY(before > 0);
    const int fd = connectRaw(m_service->socketPath());
    QVERIFY(fd >= 0);
    // Requests as fast as the service takes them; their answers are never read.
    QByteArray requests;
    while (requests.size() < 64 * 1024)
        requests += "{\"method\":\"hello\"}\n";
    constexpr qint64 floodBytes = 16 * 1024 * 1024;
    qint64 sent = 0;
    qint64 peak = before;
    bool dropped = false;
    QElapsedTimer clock;
    clock.start();
    while (sent < floodBytes && !dropped && clock.elapsed() < 30000) {
        const ssize_t written = ::send(fd, requests.constData(), size_t(requests.size()), MSG_NOSIGNAL);
        if (written < 0 && errno != EAGAIN) {
            dropped = true;
            break;
        }
        if (written > 0)
            sent += written;
        else {
            pollfd writable{fd, POLLOUT, 0};
            ::poll(&writable, 1, 50);
            peak = std::max(peak, residentKilobytes(m_service->pid()));
        }
    }
    peak = std::max(peak, residentKilobytes(m_service->pid()));
    ::close(fd);
    QVERIFY2(dropped, qPrintable(QStringLiteral("%1 bytes sent, still connected").arg(sent)));
    QVERIFY2(peak - before < 32 * 1024, qPrintable(QStringLiteral("grew from %1 to %2 kB").arg(before).arg(peak)));
    QVERIFY(m_service->log().contains(QLatin1String("dropped a client")));
    qInfo() << "dropped after" << sent << "bytes and" << clock.elapsed() << "ms; resident" << before << "->" << peak
            << "kB";
}

void TestTunneld::connectionFloodIsBounded()
{
    if (!labReady())
        QSKIP("needs root and /dev/net/tun");
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    constexpr int flood = 3000;
    if (limit.rlim_cur < flood + 100) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, flood + 100);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    QVERIFY2(limit.rlim_cur >= flood + 100, "needs more descriptors");

    QElapsedTimer clock;
    clock.start();
    std::vector<int> connections;
    for (int i = 0; i < flood; ++i) {
        int fd = connectRaw(m_service->socketPath());
        // The listen queue is full for a moment: the service is busy refusing.
        for (int tries = 0; fd < 0 && errno == EAGAIN && tries < 200; ++tries) {
            QThread::msleep(5);
            fd = connectRaw(m_service->socketPath());
        }
        QVERIFY2(fd >= 0, qPrintable(QStringLiteral("connection %1: %2").arg(i).arg(strerror(errno))));
        connections.push_back(fd);
    }
    // An allowed user is answered while the flood holds its connections.
    const auto hello = m_service->requestAs(m_otherUid, m_otherGid,
                                            R"({"method":"hello"})"
                                            "\n");
    QVERIFY(hello);
    QVERIFY(hello->value(QLatin1String("ok")).toBool());

    int refused = 0;
    int open = 0;
    for (const int fd : connections) {
        bool closed = false;
        const QByteArray answer = readUntilClosed(fd, open < 64 ? 50 : 0, &closed);
        if (closed && answer.contains("\"too_many_connections\""))
            ++refused;
        else if (!closed && answer.isEmpty())
            ++open;
        ::close(fd);
    }
    const qint64 elapsed = clock.elapsed();
    qInfo() << flood << "connections:" << open << "held," << refused << "refused in" << elapsed << "ms";
    QVERIFY2(open >= 1 && open <= 16, qPrintable(QString::number(open)));
    QCOMPARE(refused + open, flood);
    QVERIFY(elapsed < 30000);

    // Every connection of the flood was let go: this user is answered again.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            auto socket = m_service->connect();
            const auto again = socket ? ServiceRun::request(*socket,
                                                            QByteArray(R"({"method":"hello"})"
                                                                       "\n"))
                                      : std::nullopt;
            return again && again->value(QLatin1String("ok")).toBool();
        }(),
        10000);
}

void TestTunneld::polkitDecidesForOtherUsers()
{
    if (!labReady())
        QSKIP("needs root and /dev/net/tun");
    if (!QFile::exists(QStringLiteral("/usr/lib/polkit-1/polkitd")))
        QSKIP("needs polkitd");
    const QString sourceDir = qEnvironmentVariable("CORVANE_SOURCE_DIR");
    QVERIFY(!sourceDir.isEmpty());
    // polkitd reads these as its own user.
    const QDir polkit(m_lab->tempPath(QStringLiteral("polkit")));
    const auto readable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    for (const char *folder : {"actions", "rules"}) {
        QVERIFY(polkit.mkpath(QString::fromLatin1(folder)));
        QFile::setPermissions(polkit.filePath(QString::fromLatin1(folder)), readable);
    }
    QFile::setPermissions(polkit.path(), readable);
    QVERIFY(QFile::copy(sourceDir + QStringLiteral("/packaging/app.corvane.tunneld.policy"),
                        polkit.filePath(QStringLiteral("actions/app.corvane.tunneld.policy"))));
    const QString rules = polkit.filePath(QStringLiteral("rules/50-corvane-test.rules"));
    const auto rulesFor = [](const char *result) {
        return QStringLiteral(
                   "polkit.addRule(function(action, subject) {\n"
                   "    if (action.id == \"app.corvane.tunneld.manage-tunnels\" && subject.user == \"nobody\")\n"
                   "        return polkit.Result.%1;\n"
                   "});\n")
            .arg(QLatin1String(result))
            .toLatin1();
    };
    const auto answerTo = [&](uid_t uid) {
        const auto hello = m_service->requestAs(uid, uid,
                                                R"({"method":"hello"})"
                                                "\n");
        return hello ? (hello->value(QLatin1String("ok")).toBool() ? QStringLiteral("ok")
                                                                   : hello->value(QLatin1String("error")).toString())
                     : QStringLiteral("no answer");
    };
    const auto withPolkit = [&](const char *result, const std::function<void()> &work) {
        QFile file(rules);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(rulesFor(result));
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                            | QFileDevice::ReadOther);
        QProcess bus;
        bus.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        bus.start(
            sourceDir + QStringLiteral("/tests/support/private-polkit.sh"),
            {systemBusSocket(), polkit.filePath(QStringLiteral("actions")), polkit.filePath(QStringLiteral("rules"))});
        QVERIFY(bus.waitForStarted());
        const auto stopBus = qScopeGuard([&bus] {
            bus.terminate();
            bus.waitForFinished(10000);
        });
        QTRY_VERIFY_WITH_TIMEOUT(bus.canReadLine() || bus.state() != QProcess::Running, 20000);
        QCOMPARE(bus.readLine().trimmed(), QByteArray("ready"));
        work();
    };

    // nobody is neither root, nor the allowed user, nor in a group.
    const uid_t nobody = 65534;
    withPolkit("YES", [&] {
        QCOMPARE(answerTo(nobody), QStringLiteral("ok"));
        QCOMPARE(answerTo(m_otherUid), QStringLiteral("ok"));
    });
    withPolkit("NO", [&] {
        QCOMPARE(answerTo(nobody), QStringLiteral("not_allowed"));
        QVERIFY(m_service->log().contains(QLatin1String("(polkit refused)")));
    });
    // Without polkit only root and the allowed user and group get in.
    QCOMPARE(answerTo(nobody), QStringLiteral("not_allowed"));
    QCOMPARE(answerTo(m_otherUid), QStringLiteral("ok"));
}

void TestTunneld::cleanupTestCase()
{
    m_service.reset();
    m_lab.reset();
    if (m_otherUid != 0)
        NamespaceLab::run({}, {QStringLiteral("userdel"), m_otherUser});
}

QTEST_GUILESS_MAIN(TestTunneld)
#include "tst_tunneld.moc"
