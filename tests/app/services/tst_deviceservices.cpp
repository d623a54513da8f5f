#include "core/platform/appversion.h"
#include "core/platform/clientplatform.h"
#include "core/platform/hapticsink.h"
#include "core/platform/localauthenticator.h"
#include "memorystores.h"
#include "core/platform/preferencekeys.h"
#include "services/biometricservice.h"
#include "services/haptics.h"
#include "providers/settingfollowers.h"
#include "providers/settingsnotifier.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Corvane;

namespace {

class RecordingSink : public HapticSink
{
public:
    void perform(Feedback feedback) override { performed.append(feedback); }
    QList<Feedback> performed;
};

class FakeAuthenticator : public LocalAuthenticator
{
public:
    bool biometrics = false;
    bool supported = false;
    bool answer = false;
    bool fail = false;

    QCoro::Task<bool> canCheckBiometrics() override
    {
        if (fail)
            throw LocalAuthenticationException("no service");
        co_return biometrics;
    }
    QCoro::Task<bool> isDeviceSupported() override { co_return supported; }
    QCoro::Task<bool> authenticate(QString) override
    {
        if (fail)
            throw LocalAuthenticationException("cancelled by the system");
        co_return answer;
    }
};

} // namespace

Q_DECLARE_METATYPE(Haptics::AppHaptic)

class TestDeviceServices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hapticsFeedbackPerKind()
    {
        RecordingSink sink;
        Haptics haptics(&sink);
        for (auto kind : {Haptics::AppHaptic::press, Haptics::AppHaptic::connected, Haptics::AppHaptic::disconnected,
                          Haptics::AppHaptic::selection, Haptics::AppHaptic::failed})
            haptics.fire(kind);
        using F = HapticSink::Feedback;
        QCOMPARE(sink.performed,
                 (QList<F>{F::mediumImpact, F::heavyImpact, F::lightImpact, F::selectionClick, F::vibrate}));
    }

    void hapticsGating_data()
    {
        QTest::addColumn<bool>("vibration");
        QTest::addColumn<bool>("tv");
        QTest::addColumn<int>("applicationState"); // -1: never reported
        QTest::addColumn<bool>("fires");
        QTest::newRow("foreground") << true << false << int(Qt::ApplicationActive) << true;
        QTest::newRow("state not yet known") << true << false << -1 << true;
        QTest::newRow("background") << true << false << int(Qt::ApplicationHidden) << false;
        QTest::newRow("inactive") << true << false << int(Qt::ApplicationInactive) << false;
        QTest::newRow("vibration off") << false << false << int(Qt::ApplicationActive) << false;
        QTest::newRow("tv") << true << true << int(Qt::ApplicationActive) << false;
    }

    void hapticsGating()
    {
        QFETCH(bool, vibration);
        QFETCH(bool, tv);
        QFETCH(int, applicationState);
        QFETCH(bool, fires);
        RecordingSink sink;
        Haptics haptics(&sink);
        haptics.setVibrationEnabled(vibration);
        haptics.setTv(tv);
        if (applicationState >= 0) {
            // What the platform reports when the application changes state.
            Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationState(applicationState));
        }
        haptics.fire(Haptics::AppHaptic::press);
        QCOMPARE(sink.performed.size(), fires ? 1 : 0);
        // Nothing breaks without haptic hardware.
        Haptics(nullptr).fire(Haptics::AppHaptic::failed);
    }

    void vibrationFollowsTheStoredSetting()
    {
        MemoryPreferencesStore store;
        store.setBool(PreferenceKeys::vibration, false);
        SettingsNotifier settings(&store);
        RecordingSink sink;
        Haptics haptics(&sink);
        followVibrationSetting(&haptics, &settings);
        haptics.fire(Haptics::AppHaptic::selection);
        QVERIFY(sink.performed.isEmpty());
    }

    void appVersionLabel_data()
    {
        QTest::addColumn<QString>("build");
        QTest::addColumn<int>("expectedBuild");
        QTest::addColumn<QString>("label");
        QTest::newRow("number") << "27" << 27 << "1.4.0 (build 27)";
        QTest::newRow("trailing blank") << "27 " << 27 << "1.4.0 (build 27)";
        QTest::newRow("not a number") << "beta" << 0 << "1.4.0";
        QTest::newRow("zero") << "0" << 0 << "1.4.0";
        QTest::newRow("empty") << "" << 0 << "1.4.0";
    }

    void appVersionLabel()
    {
        QFETCH(QString, build);
        QFETCH(int, expectedBuild);
        QFETCH(QString, label);
        const AppVersion version = AppVersion::from(QStringLiteral("1.4.0"), build);
        QCOMPARE(version.build, expectedBuild);
        QCOMPARE(version.label(), label);
        QCOMPARE(version.toString(), QStringLiteral("AppVersion(%1)").arg(label));
        QVERIFY(!AppVersion::fromPlatform().version.isEmpty());
    }

    // The name the backend lists this device under: the one its owner gave it.
    void deviceNameFromTheMachine_data()
    {
        QTest::addColumn<QByteArray>("machineInfo");
        QTest::addColumn<QString>("name");
        const QString host = QSysInfo::machineHostName();
        QTest::newRow("double quotes") << QByteArray("CHASSIS=laptop\nPRETTY_HOSTNAME=\"Ana's \\\"Work\\\" Laptop\"\n")
                                       << "Ana's \"Work\" Laptop";
        QTest::newRow("single quotes") << QByteArray("PRETTY_HOSTNAME='Büro PC'") << "Büro PC";
        QTest::newRow("bare word") << QByteArray("  PRETTY_HOSTNAME=studio\n") << "studio";
        QTest::newRow("on one line, cut")
            << QByteArray("PRETTY_HOSTNAME=\"a\tb  " + QByteArray(80, 'x') + "\"") << "a b " + QString(60, 'x');
        QTest::newRow("no pretty name") << QByteArray("CHASSIS=desktop\n") << host;
        QTest::newRow("empty pretty name") << QByteArray("PRETTY_HOSTNAME=\"\"\n") << host;
        QTest::newRow("no file") << QByteArray() << host;
    }

    void deviceNameFromTheMachine()
    {
        QFETCH(QByteArray, machineInfo);
        QFETCH(QString, name);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("machine-info"));
        if (!machineInfo.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(machineInfo);
        }
        QCOMPARE(ClientPlatform::deviceName(path), name);
        QCOMPARE(ClientPlatform::name(), QStringLiteral("linux"));
    }

    void biometricNeverFakesSuccess()
    {
        MemoryPreferencesStore preferences;
        BiometricService none(nullptr, &preferences);
        QVERIFY(!QCoro::waitFor(none.isAvailable()));
        QVERIFY(!QCoro::waitFor(none.authenticate(QStringLiteral("Authenticate"))));

        FakeAuthenticator fake;
        BiometricService service(&fake, &preferences);
        QVERIFY(!QCoro::waitFor(service.isAvailable()));
        fake.supported = true;
        QVERIFY(QCoro::waitFor(service.isAvailable()));
        QVERIFY(!QCoro::waitFor(service.authenticate(QStringLiteral("Authenticate"))));
        fake.answer = true;
        QVERIFY(QCoro::waitFor(service.authenticate(QStringLiteral("Authenticate"))));
        fake.fail = true;
        QVERIFY(!QCoro::waitFor(service.isAvailable()));
        QVERIFY(!QCoro::waitFor(service.authenticate(QStringLiteral("Authenticate"))));

        QVERIFY(!service.isEnabled());
        service.setEnabled(true);
        QVERIFY(service.isEnabled());
        QCOMPARE(preferences.getBool(PreferenceKeys::biometricLockEnabled), std::optional<bool>(true));
    }
};

QTEST_MAIN(TestDeviceServices)
#include "tst_deviceservices.moc"
