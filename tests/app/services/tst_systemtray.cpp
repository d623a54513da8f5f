#include "faketrayhost.h"
#include "logcapture.h"

#include "services/systemtrayservice.h"

#include <QCoroTask>
#include <QImage>
#include <QTest>

class TestSystemTray : public QObject
{
    Q_OBJECT

    QString m_brand = QStringLiteral("Acme VPN");

private Q_SLOTS:
    void menuFollowsTheStatus_data()
    {
        QTest::addColumn<VpnConnectionStatus>("status");
        QTest::addColumn<QStringList>("menu");
        const QStringList tail{QStringLiteral("-"), QStringLiteral("Open [open]"), QStringLiteral("-"),
                               QStringLiteral("Quit [quit]")};
        QTest::newRow("disconnected")
            << VpnConnectionStatus::disconnected
            << QStringList{QStringLiteral("Acme VPN - Disconnected (disabled)"), QStringLiteral("-"),
                           QStringLiteral("Connect [toggle]")} + tail;
        QTest::newRow("connecting")
            << VpnConnectionStatus::connecting
            << QStringList{QStringLiteral("Acme VPN - Connecting... (disabled)"), QStringLiteral("-"),
                           QStringLiteral("Disconnect [toggle]")} + tail;
        QTest::newRow("connected")
            << VpnConnectionStatus::connected
            << QStringList{QStringLiteral("Acme VPN - Connected (disabled)"), QStringLiteral("-"),
                           QStringLiteral("Disconnect [toggle]")} + tail;
        // Nothing to toggle while the tunnel goes down.
        QTest::newRow("disconnecting")
            << VpnConnectionStatus::disconnecting
            << QStringList{QStringLiteral("Acme VPN - Disconnecting... (disabled)"), QStringLiteral("-")} + tail;
    }

    void menuFollowsTheStatus()
    {
        QFETCH(VpnConnectionStatus, status);
        QFETCH(QStringList, menu);
        FakeTrayHost host;
        SystemTrayService tray(&host, [this] { return m_brand; });
        QCoro::waitFor(tray.init());
        QCoro::waitFor(tray.updateStatus(status));
        QCOMPARE(host.lastMenu(), menu);
        // The tooltip is the menu's first line.
        QCOMPARE(host.toolTip, menu.first().chopped(QStringLiteral(" (disabled)").size()));
    }

    void setsTheTemplateIconFromTheAssets()
    {
        FakeTrayHost host;
        SystemTrayService tray(&host, [this] { return m_brand; });
        QCoro::waitFor(tray.init());
        QVERIFY(tray.isShown());
        QCOMPARE(host.iconPath, SystemTrayService::iconPath);
        QVERIFY(host.iconIsTemplate);
        const QImage icon(host.iconPath);
        QCOMPARE(icon.size(), QSize(22, 22));
        QVERIFY(icon.hasAlphaChannel());
        QCOMPARE(QImage(QStringLiteral(":/assets/images/tray_icon@2x.png")).size(), QSize(44, 44));
    }

    void rebuildsOnlyForARealChange()
    {
        FakeTrayHost host;
        SystemTrayService tray(&host, [this] { return m_brand; });
        // A status before init() is remembered and shown by init().
        QCoro::waitFor(tray.updateStatus(VpnConnectionStatus::connecting));
        QVERIFY(host.menus.isEmpty());
        QCoro::waitFor(tray.init());
        QCOMPARE(host.menus.size(), 1);
        QCOMPARE(host.toolTip, QStringLiteral("Acme VPN - Connecting..."));

        QCoro::waitFor(tray.updateStatus(VpnConnectionStatus::connecting));
        QCOMPARE(host.menus.size(), 1);
        QCoro::waitFor(tray.updateStatus(VpnConnectionStatus::connected));
        QCOMPARE(host.menus.size(), 2);
        QCoro::waitFor(tray.updateStatus(VpnConnectionStatus::connected));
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
        SystemTrayService tray(&host, [this] { return m_brand; });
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

        // A click on the icon opens the menu.
        host.clickIcon();
        QCOMPARE(host.popUps, 1);
    }

    void withoutATrayTheApplicationRunsOn()
    {
        FakeTrayHost host;
        host.available = false;
        SystemTrayService tray(&host, [this] { return m_brand; });
        SystemTrayService noHost(nullptr, [this] { return m_brand; });
        LogCapture log(QStringLiteral("[TRAY] "));
        QCoro::waitFor(tray.init());
        QCOMPARE(log.lines.size(), 1);
        QVERIFY(!tray.isShown());
        QCoro::waitFor(tray.updateStatus(VpnConnectionStatus::connected));
        QCoro::waitFor(tray.refresh());
        QVERIFY(host.menus.isEmpty());
        QVERIFY(host.iconPath.isEmpty());
        QCoro::waitFor(noHost.init());
        QCOMPARE(log.lines.size(), 2);
    }

    void iconFailureStillSetsTheMenu()
    {
        FakeTrayHost host;
        host.iconError = QStringLiteral("no pixels");
        SystemTrayService tray(&host, [this] { return m_brand; });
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
        QVERIFY(!host.iconPath.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSystemTray)
#include "tst_systemtray.moc"
