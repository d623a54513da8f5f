#include <QProcess>
#include <QTest>

class TestQuit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void quitEndsTheProcessWithStatusZero_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("fallbackExpected");
        QTest::newRow("host answers the mac channel") << QStringList{QStringLiteral("--with-host")} << false;
        QTest::newRow("no host: local fallback") << QStringList{} << true;
        // Once ended for good in a few dozen quits.
        for (int run = 1; run <= 5; ++run) {
            QTest::addRow("calls in flight, run %d", run)
                << QStringList{QStringLiteral("--with-host"), QStringLiteral("--calls-in-flight")} << false;
        }
    }

    void quitEndsTheProcessWithStatusZero()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, fallbackExpected);
        QProcess probe;
        probe.start(QStringLiteral(QUITPROBE_PATH), arguments);
        QVERIFY(probe.waitForStarted());
        QVERIFY2(probe.waitForFinished(20000), "the application did not end");
        const QByteArray log = probe.readAllStandardError();
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QVERIFY2(probe.exitCode() == 0, log.constData());
        QCOMPARE(log.contains("the host did not take the quit request"), fallbackExpected);
    }
};

QTEST_GUILESS_MAIN(TestQuit)
#include "tst_quit.moc"
