#include "faketrayhost.h"
#include "logcapture.h"

#include "services/systemtrayservice.h"
#include "services/trayiconart.h"

#include <QCoroTask>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

using namespace Corvane;

class TestSystemTray : public QObject
{
    Q_OBJECT

    QString m_brand = QStringLiteral("Acme VPN");
    static constexpr QRgb brandColor = 0xFF10B981;
    SystemTrayService::BrandingSource branding()
    {
        return [this] { return Branding(m_brand, brandColor, Branding::defaultSecondaryColor); };
    }

private Q_SLOTS:
    void menuFollowsTheStatus_data()
    {
        QTest::addColumn<VpnConnectionStatus>("status");
        QTest::addColumn<QStringList>("menu");
        const QStringList tail{QStringLiteral("-"), QStringLiteral("Open [open]"), QStringLiteral("-"),
                               QStringLiteral("Quit [quit]")};
        QTest::newRow("disconnected") << VpnConnectionStatus::disconnected
                                      << QStringList{QStringLiteral("Acme VPN - Disconnected (disabled)"),
                                                     QStringLiteral("-"), QStringLiteral("Connect [toggle]")}
                + tail;
        QTest::newRow("connecting") << VpnConnectionStatus::connecting
                                    << QStringList{QStringLiteral("Acme VPN - Connecting... (disabled)"),
                                                   QStringLiteral("-"), QStringLiteral("Disconnect [toggle]")}
                + tail;
        QTest::newRow("connected") << VpnConnectionStatus::connected
                                   << QStringList{QStringLiteral("Acme VPN - Connected (disabled)"),
                                                  QStringLiteral("-"), QStringLiteral("Disconnect [toggle]")}
                + tail;
        // Nothing to toggle while the tunnel goes down.
        QTest::newRow("disconnecting") << VpnConnectionStatus::disconnecting
                                       << QStringList{QStringLiteral("Acme VPN - Disconnecting... (disabled)"),
                                                      QStringLiteral("-")}
                + tail;
    }

    void menuFollowsTheStatus()
    {
        QFETCH(VpnConnectionStatus, status);
        QFETCH(QStringList, menu);
        FakeTrayHost host;
        SystemTrayService tray(&host, branding());
        QCoro::waitFor(tray.init());
        tray.setStatus(status);
        QCOMPARE(host.lastMenu(), menu);
        // The tooltip is the menu's first line.
        QCOMPARE(host.toolTip, menu.first().chopped(QStringLiteral(" (disabled)").size()));
    }

    // Pixels of the 64 px image: on the shield's left edge, at its centre
    // (the dots, or the check cut out of the full shield) and low inside it.
    void iconShowsTheState_data()
    {
        QTest::addColumn<VpnConnectionStatus>("status");
        QTest::addColumn<bool>("symbolic");
        QTest::addColumn<QRgb>("edge");
        QTest::addColumn<QRgb>("centre");
        QTest::addColumn<QRgb>("inside");
        const QRgb none = 0;
        const QRgb grey = TrayIconArt::disconnectedTone;
        const QRgb amber = TrayIconArt::busyTone;
        const QRgb tone = TrayIconArt::symbolicTone;
        QTest::newRow("disconnected") << VpnConnectionStatus::disconnected << false << grey << none << none;
        QTest::newRow("connecting") << VpnConnectionStatus::connecting << false << amber << amber << none;
        QTest::newRow("disconnecting") << VpnConnectionStatus::disconnecting << false << amber << amber << none;
        QTest::newRow("connected in the brand's colour")
            << VpnConnectionStatus::connected << false << brandColor << none << brandColor;
        QTest::newRow("symbolic disconnected") << VpnConnectionStatus::disconnected << true << tone << none << none;
        QTest::newRow("symbolic connecting") << VpnConnectionStatus::connecting << true << tone << tone << none;
        QTest::newRow("symbolic connected") << VpnConnectionStatus::connected << true << tone << none << tone;
    }

    void iconShowsTheState()
    {
        QFETCH(VpnConnectionStatus, status);
        QFETCH(bool, symbolic);
        QFETCH(QRgb, edge);
        QFETCH(QRgb, centre);
        QFETCH(QRgb, inside);
        FakeTrayHost host;
        host.symbolic = symbolic;
        SystemTrayService tray(&host, branding());
        QCoro::waitFor(tray.init());
        tray.setStatus(status);
        QList<int> sizes;
        for (const QImage &image : std::as_const(host.icon.images))
            sizes.append(image.width());
        QCOMPARE(sizes, TrayIconArt::sizes);
        const QImage large = host.icon.images.constLast();
        QCOMPARE(large.pixel(12, 22), edge);
        QCOMPARE(large.pixel(32, 31), centre);
        QCOMPARE(large.pixel(32, 48), inside);
    }

    void rebuildsOnlyForARealChange()
    {
        FakeTrayHost host;
        SystemTrayService tray(&host, branding());
        // A status before init() is remembered and shown by init().
        tray.setStatus(VpnConnectionStatus::connecting);
        QVERIFY(host.menus.isEmpty());
        QCoro::waitFor(tray.init());
        QCOMPARE(host.menus.size(), 1);
        QCOMPARE(host.iconsSet, 1);
        QCOMPARE(host.toolTip, QStringLiteral("Acme VPN - Connecting..."));

        tray.setStatus(VpnConnectionStatus::connecting);
        QCOMPARE(host.menus.size(), 1);
        tray.setStatus(VpnConnectionStatus::connected);
        QCOMPARE(host.menus.size(), 2);
        QCOMPARE(host.iconsSet, 2);
        tray.setStatus(VpnConnectionStatus::connected);
        QCOMPARE(host.menus.size(), 2);

        // A branding change renames it without a status change.
        m_brand = QStringLiteral("Borealis");
        QCoro::waitFor(tray.refresh());
        QCOMPARE(host.menus.size(), 3);
        QCOMPARE(host.toolTip, QStringLiteral("Borealis - Connected"));
        QCOMPARE(host.lastMenu().first(), QStringLiteral("Borealis - Connected (disabled)"));
        m_brand = QStringLiteral("Acme VPN");
    }

    void itemsRunTheirActions()
    {
        FakeTrayHost host;
        SystemTrayService tray(&host, branding());
        QCoro::waitFor(tray.init());
        QStringList ran;
        tray.setOpenAction([&ran] { ran.append(QStringLiteral("open")); });
        tray.setToggleAction([&ran] { ran.append(QStringLiteral("toggle")); });
        tray.setQuitAction([&ran] { ran.append(QStringLiteral("quit")); });

        host.choose(QStringLiteral("open"));
        host.choose(QStringLiteral("toggle"));
        host.choose(QStringLiteral("settings"));
        host.choose(QString());
        host.choose(QStringLiteral("quit"));
        QCOMPARE(ran, (QStringList{QStringLiteral("open"), QStringLiteral("toggle"), QStringLiteral("quit")}));

        // Without a toggle action the item does nothing.
        tray.setToggleAction({});
        host.choose(QStringLiteral("toggle"));
        QCOMPARE(ran.size(), 3);

        // A click on the icon runs the activate action (the window shows or
        // hides); the menu is on the other button.
        host.clickIcon();
        QCOMPARE(host.popUps, 0);
        tray.setActivateAction([&ran] { ran.append(QStringLiteral("activate")); });
        host.clickIcon();
        QCOMPARE(ran.constLast(), QStringLiteral("activate"));
        host.askForMenu();
        QCOMPARE(host.popUps, 1);
    }

    void aPanelThatStartsLaterShowsTheIcon()
    {
        FakeTrayHost host;
        host.setAvailable(false);
        SystemTrayService tray(&host, branding());
        QSignalSpy shown(&tray, &SystemTrayService::shownChanged);
        LogCapture log(QStringLiteral("[TRAY] "));
        QCoro::waitFor(tray.init());
        QCOMPARE(log.lines.size(), 1);
        QVERIFY(!tray.isShown());
        // Icon and menu are handed over anyway and kept up to date.
        tray.setStatus(VpnConnectionStatus::connected);
        QCOMPARE(host.iconsSet, 2);
        QCOMPARE(host.toolTip, QStringLiteral("Acme VPN - Connected"));

        host.setAvailable(true);
        QVERIFY(tray.isShown());
        host.setAvailable(false);
        QVERIFY(!tray.isShown());
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.at(0).value(0).toBool(), true);

        SystemTrayService noHost(nullptr, branding());
        QCoro::waitFor(noHost.init());
        QCOMPARE(log.lines.size(), 2);
        QVERIFY(!noHost.isShown());
    }

    void iconFailureStillSetsTheMenu()
    {
        FakeTrayHost host;
        host.iconError = QStringLiteral("no pixels");
        SystemTrayService tray(&host, branding());
        LogCapture log(QStringLiteral("[TRAY] "));
        QCoro::waitFor(tray.init());
        QCOMPARE(log.lines, QStringList{QStringLiteral("[TRAY] Failed to set icon: no pixels")});
        QCOMPARE(host.menus.size(), 1);
        QCOMPARE(host.toolTip, QStringLiteral("Acme VPN - Disconnected"));
        // No icon on the desktop: nothing could bring a hidden window back.
        QVERIFY(!tray.isShown());

        // A later refresh tries again.
        host.iconError.clear();
        QCoro::waitFor(tray.refresh());
        QVERIFY(tray.isShown());
        QVERIFY(!host.icon.images.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSystemTray)
#include "tst_systemtray.moc"
