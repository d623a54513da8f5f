#include "memorystores.h"
#include "core/platform/preferencekeys.h"
#include "providers/vpnnotifier.h"
#include "services/deviceidstore.h"
#include "services/serialtaskqueue.h"
#include "services/vpnfailure.h"
#include "models/vpnexceptions.h"
#include "services/apiexception.h"
#include "taskresult.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QTest>
#include <QTimer>

#include <stdexcept>

using namespace Corvane;

namespace {

QCoro::Task<int> delayed(int value, int ms, QStringList *log, bool fail = false)
{
    log->append(QStringLiteral("start %1").arg(value));
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
    log->append(QStringLiteral("end %1").arg(value));
    if (fail)
        throw std::runtime_error("job failed");
    co_return value;
}

VpnServer listed(const QString &id, bool online = true)
{
    VpnServer server;
    server.id = id;
    server.name = id;
    server.online = online;
    return server;
}

} // namespace

// The controller's building blocks: the serial queue of system calls, the
// device id, and the small pure rules (skip reasons, list comparison, tags).
class TestVpnControllerParts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void queueRunsJobsOneAfterAnotherAndSurvivesFailures()
    {
        SerialTaskQueue queue;
        QStringList log;
        // The first job is the slowest: a plain concurrent start would finish it last.
        auto first = captured(queue.run<int>([&log] { return delayed(1, 60, &log); }));
        auto second = captured(queue.run<int>([&log] { return delayed(2, 5, &log, true); }));
        auto third = captured(queue.run<int>([&log] { return delayed(3, 5, &log); }));

        QCOMPARE(QCoro::waitFor(std::move(third)).value, 3);
        QCOMPARE(QCoro::waitFor(std::move(first)).value, 1);
        const auto failed = QCoro::waitFor(std::move(second));
        QVERIFY(failed.failure);
        QCOMPARE(failed.failure->message, QStringLiteral("job failed"));
        QCOMPARE(log, (QStringList{"start 1", "end 1", "start 2", "end 2", "start 3", "end 3"}));
    }

    void deviceIdIsKeptAcrossRunsAndShortOnesAreReplaced()
    {
        MemoryPreferencesStore preferences;
        const QString first = DeviceIdStore(&preferences).deviceId();
        QCOMPARE(first.size(), 32);
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9]{32}$")).match(first).hasMatch());
        // A second run reads the same id.
        QCOMPARE(DeviceIdStore(&preferences).deviceId(), first);
        QCOMPARE(preferences.getString(PreferenceKeys::vpnDeviceId), first);

        preferences.setString(PreferenceKeys::vpnDeviceId, QStringLiteral("ABCDEFGHIJKLMNO")); // 15 characters
        const QString replaced = DeviceIdStore(&preferences).deviceId();
        QCOMPARE(replaced.size(), 32);
        QCOMPARE(preferences.getString(PreferenceKeys::vpnDeviceId), replaced);

        preferences.setString(PreferenceKeys::vpnDeviceId, QStringLiteral("ABCDEFGHIJKLMNOP")); // 16 are enough
        QCOMPARE(DeviceIdStore(&preferences).deviceId(), QStringLiteral("ABCDEFGHIJKLMNOP"));
    }

    void deviceIdDrawsAgainForBiasedBytes()
    {
        // 248 and above would favour the first letters: they are drawn again.
        QList<quint8> bytes{255, 248, 0, 61, 62, 247};
        qsizetype next = 0;
        const DeviceIdStore::ByteSource source = [&bytes, &next]() -> quint8 {
            return next < bytes.size() ? bytes[next++] : 1;
        };
        const QString id = DeviceIdStore::generate(source);
        QCOMPARE(id.size(), 32);
        // 0 → 'A', 61 → '9', 62 → 'A' again, 247 = 3×62+61 → '9', then 1 → 'B'.
        QVERIFY2(id.startsWith(QStringLiteral("A9A9BBB")), qPrintable(id));
    }

    void skipReasonFoldsAndCutsTheDetail()
    {
        QCOMPARE(VpnNotifier::skipReason(QStringLiteral("no_wg_flag"), std::nullopt), QStringLiteral("no_wg_flag"));
        QCOMPARE(VpnNotifier::skipReason(QStringLiteral("unsupported"), QStringLiteral("  \n ")),
                 QStringLiteral("unsupported"));
        QCOMPARE(VpnNotifier::skipReason(QStringLiteral("error"), QStringLiteral(" socket\t\tclosed \n by peer ")),
                 QStringLiteral("error:socket closed by peer"));
        const QString detail = QString(70, QLatin1Char('x'));
        QCOMPARE(VpnNotifier::skipReason(QStringLiteral("error"), detail),
                 QStringLiteral("error:") + QString(60, QLatin1Char('x')));
    }

    void clientTagCarriesVersionAndBuild()
    {
        QCOMPARE(VpnNotifier::clientTag(std::nullopt), QStringLiteral("linux"));
        QCOMPARE(VpnNotifier::clientTag(QStringLiteral("1.4.0+27")), QStringLiteral("linux/1.4.0+27"));
    }

    void sameServersComparesOnlyShownFields()
    {
        const QList<VpnServer> a{listed("1"), listed("2")};
        QList<VpnServer> b = a;
        b[1].latency = 40;             // not compared
        b[1].supportsWireGuard = true; // not compared
        QVERIFY(VpnTargetChoice::sameServers(a, b));
        b[1].online = false;
        QVERIFY(!VpnTargetChoice::sameServers(a, b));
        QVERIFY(!VpnTargetChoice::sameServers(a, {listed("1")}));
        QVERIFY(!VpnTargetChoice::sameServers(a, {listed("2"), listed("1")}));
    }

    void automaticTargetChoice_data()
    {
        QTest::addColumn<bool>("hasChoice");
        QTest::addColumn<bool>("choiceOnline");
        QTest::addColumn<bool>("hasLast");
        QTest::addColumn<bool>("listEmpty");
        QTest::addColumn<QString>("target"); // empty: none
        QTest::addColumn<bool>("autoPicked");
        QTest::addColumn<bool>("remember");
        QTest::addColumn<bool>("needsPosition");
        QTest::newRow("no choice: nearest, remembered")
            << false << true << true << false << "near" << true << true << true;
        QTest::newRow("no choice, no list: last as it is")
            << false << true << true << true << "last" << true << false << false;
        QTest::newRow("nothing at all") << false << true << false << true << "" << false << false << false;
        QTest::newRow("choice online") << true << true << false << false << "chosen" << false << true << false;
        QTest::newRow("choice offline: nearest, not remembered")
            << true << false << false << false << "near" << false << false << true;
        QTest::newRow("choice not listed") << true << true << false << true << "chosen" << false << true << false;
    }

    void automaticTargetChoice()
    {
        QFETCH(bool, hasChoice);
        QFETCH(bool, choiceOnline);
        QFETCH(bool, hasLast);
        QFETCH(bool, listEmpty);
        QFETCH(QString, target);
        QFETCH(bool, autoPicked);
        QFETCH(bool, remember);
        QFETCH(bool, needsPosition);

        VpnServer near = listed("near");
        near.lat = 52.5;
        near.lon = 13.4;
        VpnServer far = listed("far");
        far.lat = -33.9;
        far.lon = 151.2;
        VpnServer chosen = listed("chosen", choiceOnline);
        chosen.lat = 40.7;
        chosen.lon = -74.0;
        QList<VpnServer> list;
        if (!listEmpty)
            list = {far, chosen, near};
        GeoPosition berlin;
        berlin.lat = 52.52;
        berlin.lon = 13.40;
        const std::optional<VpnServer> choice = hasChoice ? std::optional<VpnServer>(chosen) : std::nullopt;
        const std::optional<VpnServer> last = hasLast ? std::optional<VpnServer>(listed("last")) : std::nullopt;

        QCOMPARE(VpnTargetChoice::needsPosition(choice, list), needsPosition);
        const std::optional<AutomaticTarget> picked = VpnTargetChoice::choose(choice, last, list, berlin);
        QCOMPARE(picked.has_value(), !target.isEmpty());
        if (!picked)
            return;
        QCOMPARE(picked->server.id, target);
        QCOMPARE(picked->autoPicked, autoPicked);
        QCOMPARE(picked->remember, remember);
    }

    void failuresShowTheirKeyOrMessage()
    {
        const VpnFailure api = VpnFailure::fromException(std::make_exception_ptr(ApiException("Server busy", 503)));
        QCOMPARE(api.kind(), VpnFailure::Kind::api);
        QVERIFY(api.key().isEmpty());
        QCOMPARE(api.message(), QStringLiteral("Server busy"));

        const VpnFailure noServer = VpnFailure::fromException(std::make_exception_ptr(NoVpnServerException(false)));
        QCOMPARE(noServer.key(), QStringLiteral("couldNotLoadServers"));
        QCOMPARE(VpnFailure::fromException(std::make_exception_ptr(std::runtime_error("x"))).key(),
                 QStringLiteral("vpn_connection_failed"));

        // Only reconnect failures with the same key count as the same report.
        const VpnFailure stopped = VpnFailure::reconnectFailed(QStringLiteral("vpnReconnectStopped"));
        QVERIFY(stopped.sameReportAs(VpnFailure::reconnectFailed(QStringLiteral("vpnReconnectStopped"))));
        QVERIFY(!stopped.sameReportAs(VpnFailure::reconnectFailed(QStringLiteral("vpnCouldNotReconnect"))));
        QVERIFY(!api.sameReportAs(api));
    }
};

QTEST_GUILESS_MAIN(TestVpnControllerParts)
#include "tst_vpncontrollerparts.moc"
