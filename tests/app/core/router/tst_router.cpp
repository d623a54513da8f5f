#include "core/router/router.h"
#include "core/router/signinguard.h"

#include <QSignalSpy>
#include <QTest>

using namespace Corvane;

class TestRouter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void guard_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("redirect"); // empty: stays

        const QStringList paths{"/splash", "/login", "/vpn", "/account", "/settings", "/help"};
        for (const QString &path : paths) {
            const QString signedOut = (path == "/splash" || path == "/login") ? QString() : QStringLiteral("/login");
            const QString signedIn = path == "/login" ? QStringLiteral("/vpn") : QString();
            QTest::addRow("signed out %s", qPrintable(path)) << path << false << signedOut;
            QTest::addRow("signed in %s", qPrintable(path)) << path << true << signedIn;
        }
    }

    void guard()
    {
        QFETCH(QString, location);
        QFETCH(bool, signedIn);
        QFETCH(QString, redirect);
        QCOMPARE(SignInGuard::redirect(location, signedIn).value_or(QString()), redirect);
    }

    void startsOnSplash()
    {
        Router router([] { return true; });
        QCOMPARE(router.location(), QStringLiteral("/splash"));
        QCOMPARE(router.pages(), QStringList{QStringLiteral("/splash")});
    }

    void navigationPassesTheGuard()
    {
        bool signedIn = false;
        Router router([&] { return signedIn; });
        QSignalSpy locations(&router, &Router::locationChanged);

        router.go(QStringLiteral("/vpn"));
        QCOMPARE(router.location(), QStringLiteral("/login"));
        router.push(QStringLiteral("/settings"));
        QCOMPARE(router.pages(), QStringList{QStringLiteral("/login")});

        signedIn = true;
        router.go(QStringLiteral("/login"));
        QCOMPARE(router.location(), QStringLiteral("/vpn"));
        QCOMPARE(router.pages(), QStringList{Router::shellPage});
        // "/" is the platform's initial route and means the splash screen.
        router.go(QStringLiteral("/"));
        QCOMPARE(router.location(), QStringLiteral("/splash"));
        // Unknown paths go nowhere.
        router.go(QStringLiteral("/nowhere"));
        QCOMPARE(router.location(), QStringLiteral("/splash"));
        QCOMPARE(locations.count(), 3);
    }

    void branchesKeepTheirStacks()
    {
        Router router([] { return true; });
        router.go(QStringLiteral("/vpn"));
        router.goBranch(1);
        QCOMPARE(router.location(), QStringLiteral("/account"));
        QCOMPARE(router.currentBranch(), 1);

        router.push(QStringLiteral("/settings"));
        QCOMPARE(router.pages(), (QStringList{Router::shellPage, QStringLiteral("/settings")}));
        QCOMPARE(router.location(), QStringLiteral("/settings"));
        QVERIFY(router.canPop());
        router.pop();
        QCOMPARE(router.location(), QStringLiteral("/account"));
        router.goBranch(0);
        QCOMPARE(router.location(), QStringLiteral("/vpn"));
        QCOMPARE(router.accountBranch(), QStringList{QStringLiteral("/account")});
        // The last page stays.
        QVERIFY(!router.canPop());
        router.pop();
        QCOMPARE(router.location(), QStringLiteral("/vpn"));
    }

    void switchingTabsAfterSignOutLeadsToLogin()
    {
        bool signedIn = true;
        Router router([&] { return signedIn; });
        router.go(QStringLiteral("/vpn"));
        signedIn = false;
        router.goBranch(1);
        QCOMPARE(router.location(), QStringLiteral("/login"));
    }
};

QTEST_GUILESS_MAIN(TestRouter)
#include "tst_router.moc"
