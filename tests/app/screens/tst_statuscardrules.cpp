#include "core/color/contrast.h"
#include "screens/vpnoptionsform.h"
#include "screens/vpnstatuscardrules.h"

#include <QTest>

using namespace Corvane;

using Kind = VpnOptionsForm::Kind;
using Row = VpnOptionsForm::KillSwitchRow;

namespace {

std::optional<VpnOptions> options(bool paused, bool armed)
{
    VpnOptions value;
    value.paused = paused;
    value.armed = armed;
    value.systemState.configInstalled = true;
    value.systemState.status = QStringLiteral("disconnected");
    return value;
}

std::optional<VpnOptions> androidState(bool hasVpnSettings, std::optional<bool> lockdown)
{
    std::optional<VpnOptions> value = options(false, false);
    value->systemState.hasVpnSettings = hasVpnSettings;
    value->systemState.lockdown = lockdown;
    return value;
}

} // namespace

Q_DECLARE_METATYPE(std::optional<VpnOptions>)

// The pure rules behind the connection card and the VPN options section.
class TestStatusCardRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formatsDurations_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("00:00:00");
        QTest::newRow("1 h 2 min 3 s") << qint64(3723) << QStringLiteral("01:02:03");
        QTest::newRow("just under a minute") << qint64(59) << QStringLiteral("00:00:59");
        QTest::newRow("25 h, past a day") << qint64(25 * 3600) << QStringLiteral("25:00:00");
        QTest::newRow("100 h, three digits") << qint64(100 * 3600) << QStringLiteral("100:00:00");
        QTest::newRow("negative counts as zero") << qint64(-5) << QStringLiteral("00:00:00");
    }

    void formatsDurations()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(VpnStatusCardRules::formatDuration(seconds), text);
    }

    void textsAndActionsFollowTheStatus_data()
    {
        QTest::addColumn<VpnConnectionStatus>("status");
        QTest::addColumn<bool>("offerCancel");
        QTest::addColumn<QString>("statusKey");
        QTest::addColumn<QString>("tvStateKey");
        QTest::addColumn<QString>("buttonKey");
        QTest::addColumn<bool>("buttonEnabled");
        QTest::addColumn<bool>("cardActs");

        using S = VpnConnectionStatus;
        QTest::newRow("disconnected") << S::disconnected << false << "connect"
                                      << "notConnected"
                                      << "connect" << true << true;
        QTest::newRow("connecting") << S::connecting << false << "connecting"
                                    << "connecting"
                                    << "connecting" << false << false;
        QTest::newRow("connecting, cancel offered") << S::connecting << true << "connecting"
                                                    << "connecting"
                                                    << "cancel" << true << true;
        QTest::newRow("connected") << S::connected << false << "connected"
                                   << "connected"
                                   << "disconnect" << true << true;
        QTest::newRow("disconnecting") << S::disconnecting << false << "disconnecting"
                                       << "disconnecting"
                                       << "disconnecting" << false << false;
        QTest::newRow("disconnecting, cancel offered") << S::disconnecting << true << "disconnecting"
                                                       << "disconnecting"
                                                       << "disconnecting" << false << true;
    }

    void textsAndActionsFollowTheStatus()
    {
        QFETCH(VpnConnectionStatus, status);
        QFETCH(bool, offerCancel);
        QFETCH(QString, statusKey);
        QFETCH(QString, tvStateKey);
        QFETCH(QString, buttonKey);
        QFETCH(bool, buttonEnabled);
        QFETCH(bool, cardActs);
        QCOMPARE(VpnStatusCardRules::statusTextKey(status), statusKey);
        QCOMPARE(VpnStatusCardRules::tvStateKey(status), tvStateKey);
        QCOMPARE(VpnStatusCardRules::tvButtonKey(status, offerCancel), buttonKey);
        QCOMPARE(VpnStatusCardRules::tvButtonEnabled(status, offerCancel), buttonEnabled);
        QCOMPARE(VpnStatusCardRules::acceptsActivation(status, offerCancel), cardActs);
    }

    void gradientFollowsTheStatusAndTheBrand()
    {
        using S = VpnConnectionStatus;
        // A mid-light blue: darkened just enough for white text.
        const QRgb primary = 0xFF3B9EFF;
        const QRgb brand = Contrast::brandFill(primary);
        QVERIFY(brand != primary);
        const QRgb partner = Contrast::tonalPartner(brand);

        QCOMPARE(VpnStatusCardRules::gradient(S::disconnected, primary),
                 (VpnStatusCardRules::Gradient{0xFF3A3A3A, 0xFF2A2A2A}));
        QCOMPARE(VpnStatusCardRules::gradient(S::connecting, primary), (VpnStatusCardRules::Gradient{partner, brand}));
        QCOMPARE(VpnStatusCardRules::gradient(S::connected, primary), (VpnStatusCardRules::Gradient{brand, partner}));
        QCOMPARE(VpnStatusCardRules::gradient(S::disconnecting, primary),
                 (VpnStatusCardRules::Gradient{0xFF5A5A5A, 0xFF3A3A3A}));
        // The brand's transparency is dropped, never shown.
        QCOMPARE(VpnStatusCardRules::gradient(S::connected, primary & 0x40FFFFFF),
                 VpnStatusCardRules::gradient(S::connected, primary));

        // The ink reads on both ends of the gradient, whatever the brand.
        for (const QRgb colour : {primary, QRgb(0xFFFFFF00), QRgb(0xFFF5F5F5), QRgb(0xFF0A0A0A)}) {
            for (const S status : {S::disconnected, S::connecting, S::connected, S::disconnecting}) {
                const VpnStatusCardRules::Gradient colors = VpnStatusCardRules::gradient(status, colour);
                const QRgb ink = VpnStatusCardRules::foreground(status, colour);
                QVERIFY2(Contrast::contrastRatio(ink, colors.from) >= Contrast::graphicMinimum
                             && Contrast::contrastRatio(ink, colors.to) >= Contrast::graphicMinimum,
                         qPrintable(QString::number(colour, 16)));
            }
        }
        // A light brand takes a dark ink; the grey states take white.
        QVERIFY(VpnStatusCardRules::foreground(S::connected, 0xFFFFFF00) != Contrast::white);
        QCOMPARE(VpnStatusCardRules::foreground(S::disconnected, 0xFFFFFF00), Contrast::white);
        QVERIFY(VpnStatusCardRules::hasBorder(S::connecting) && VpnStatusCardRules::hasBorder(S::connected));
        QVERIFY(!VpnStatusCardRules::hasBorder(S::disconnected) && !VpnStatusCardRules::hasBorder(S::disconnecting));
    }

    // The television button's label reads on its fill: never less than on
    // the bare card, at least 3:1 for any brand, 4.5:1 where the card's own
    // ink allows (the demo brand's sky blue measured 2.64:1 with the plain
    // white tint).
    void tvButtonLabelReads_data()
    {
        QTest::addColumn<QRgb>("primary");
        QTest::newRow("demo sky blue") << QRgb(0xFF0EA5E9);
        QTest::newRow("default blue") << QRgb(0xFF2563EB);
        QTest::newRow("mid-light blue") << QRgb(0xFF3B9EFF);
        QTest::newRow("pale yellow") << QRgb(0xFFFFF59D);
        QTest::newRow("near white") << QRgb(0xFFF5F5F5);
        QTest::newRow("near black") << QRgb(0xFF0A0A0A);
    }

    void tvButtonLabelReads()
    {
        QFETCH(QRgb, primary);
        using S = VpnConnectionStatus;
        for (const S status : {S::connecting, S::connected, S::disconnecting}) {
            const VpnStatusCardRules::Gradient colors = VpnStatusCardRules::gradient(status, primary);
            const QRgb ink = VpnStatusCardRules::foreground(status, primary);
            const double bare =
                std::min(Contrast::contrastRatio(ink, colors.from), Contrast::contrastRatio(ink, colors.to));
            const double onFill = VpnStatusCardRules::tvButtonContrast(
                status, primary, VpnStatusCardRules::tvButtonFill(status, primary));
            const QByteArray where = QByteArray::number(int(status)) + ": " + QByteArray::number(onFill, 'f', 2)
                + " (bare " + QByteArray::number(bare, 'f', 2) + ")";
            QVERIFY2(onFill >= Contrast::graphicMinimum, where.constData());
            QVERIFY2(onFill >= std::min(bare, Contrast::textMinimum) - 0.01, where.constData());
        }
    }

    void autoConnectHint_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("autoConnect");
        QTest::addColumn<std::optional<VpnOptions>>("loaded");
        QTest::addColumn<QString>("hint");

        const std::optional<VpnOptions> none;
        QTest::newRow("ios, off") << Kind::ios << false << options(false, false) << "autoConnectIosHint";
        QTest::newRow("android, off") << Kind::android << false << options(false, false) << "autoConnectAndroidHint";
        QTest::newRow("other kind, off") << Kind::other << false << options(false, false) << "autoConnectDesktopHint";
        // The Linux host reconnects only while it runs.
        QTest::newRow("desktop, off") << Kind::desktop << false << options(false, false)
                                      << "autoConnectWhileRunningHint";
        QTest::newRow("desktop, on, armed")
            << Kind::desktop << true << options(false, true) << "autoConnectWhileRunningHint";
        QTest::newRow("desktop, on, not armed")
            << Kind::desktop << true << options(false, false) << "autoConnectWaitingHint";
        QTest::newRow("ios, on, not loaded yet") << Kind::ios << true << none << "autoConnectIosHint";
        QTest::newRow("ios, on, armed") << Kind::ios << true << options(false, true) << "autoConnectIosHint";
        QTest::newRow("ios, on, not armed") << Kind::ios << true << options(false, false) << "autoConnectWaitingHint";
        QTest::newRow("ios, on, paused") << Kind::ios << true << options(true, false) << "autoConnectPausedHint";
        QTest::newRow("android, on, paused")
            << Kind::android << true << options(true, false) << "autoConnectPausedHint";
        QTest::newRow("android, on, not armed")
            << Kind::android << true << options(false, false) << "autoConnectAndroidHint";
        QTest::newRow("other kind, on, not armed")
            << Kind::other << true << options(false, false) << "autoConnectDesktopHint";
        // A pause left over from before auto-connect was switched off says nothing.
        QTest::newRow("ios, off, paused") << Kind::ios << false << options(true, false) << "autoConnectIosHint";
    }

    void autoConnectHint()
    {
        QFETCH(Kind, kind);
        QFETCH(bool, autoConnect);
        QFETCH(std::optional<VpnOptions>, loaded);
        QFETCH(QString, hint);
        const AppSettings settings = AppSettings().copyWith({.vpnAutoConnect = autoConnect});
        QCOMPARE(VpnOptionsForm::autoConnectHint(kind, settings, loaded), hint);
    }

    void killSwitchRowByKind_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<std::optional<VpnOptions>>("loaded");
        QTest::addColumn<Row>("row");
        QTest::addColumn<QString>("hint");

        const std::optional<VpnOptions> none;
        std::optional<VpnOptions> unreadable = options(false, false);
        unreadable->systemState = VpnSystemState::unknown();
        QTest::newRow("mac") << Kind::ios << true << none << Row::none << "killSwitchIosHint";
        QTest::newRow("iphone") << Kind::ios << false << none << Row::toggle << "killSwitchIosHint";
        QTest::newRow("other kind") << Kind::other << true << none << Row::none << "";
        QTest::newRow("linux, tunnels enforce it")
            << Kind::desktop << false << none << Row::toggle << "killSwitchIosHint";
        QTest::newRow("linux, simulated tunnels") << Kind::desktop << true << none << Row::none << "killSwitchIosHint";
        QTest::newRow("android, not loaded") << Kind::android << false << none << Row::info << "killSwitchAndroidHint";
        QTest::newRow("android, state unreadable")
            << Kind::android << false << unreadable << Row::info << "killSwitchAndroidHint";
        QTest::newRow("android, settings")
            << Kind::android << false << androidState(true, std::nullopt) << Row::info << "killSwitchAndroidHint";
        QTest::newRow("android, lockdown")
            << Kind::android << false << androidState(true, true) << Row::info << "killSwitchAndroidOn";
        QTest::newRow("android, no settings")
            << Kind::android << false << androidState(false, true) << Row::info << "killSwitchNoSystemSettings";
    }

    void killSwitchRowByKind()
    {
        QFETCH(Kind, kind);
        QFETCH(bool, desktop);
        QFETCH(std::optional<VpnOptions>, loaded);
        QFETCH(Row, row);
        QFETCH(QString, hint);
        QCOMPARE(VpnOptionsForm::killSwitchRowFor(kind, desktop), row);
        QCOMPARE(VpnOptionsForm::killSwitchHint(kind, loaded), hint);
    }

    void autoConnectOutcomeMessages()
    {
        QCOMPARE(VpnOptionsForm::outcomeMessageKey(AutoConnectOutcome::connecting),
                 QStringLiteral("autoConnectConnecting"));
        QCOMPARE(VpnOptionsForm::outcomeMessageKey(AutoConnectOutcome::waiting),
                 QStringLiteral("autoConnectStartsNext"));
        QCOMPARE(VpnOptionsForm::outcomeMessageKey(AutoConnectOutcome::armed), QString());
        QCOMPARE(VpnOptionsForm::outcomeMessageKey(AutoConnectOutcome::off), QString());
    }
};

QTEST_GUILESS_MAIN(TestStatusCardRules)
#include "tst_statuscardrules.moc"
