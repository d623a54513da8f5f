// The real corvane process with a data directory that can hold no file: it
// says which folder and why, and ends with a non-zero status at once instead
// of starting and failing at the first connect.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The data function supplies a folder name and the expected reason, and the test runs once per row
// with a new temporary folder and a new process. A row passes only if the program ends by itself,
// with an error that names both the reason and the folder.
class TestDataDirectoryCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void unusableDataDirectoryEndsTheStart_data()
    {
        QTest::addColumn<QString>("name"); // under the temporary folder, or absolute
        QTest::addColumn<QByteArray>("reason");
        QTest::newRow("a regular file") << QStringLiteral("file") << QByteArray("is not a folder");
        QTest::newRow("under /proc") << QStringLiteral("/proc/self/corvane-data") << QByteArray("kernel file system");
        // The parent here is the regular file the test creates, so no folder can be made below it.
        QTest::newRow("below a regular file") << QStringLiteral("file/data") << QByteArray("cannot be created");
    }

    void unusableDataDirectoryEndsTheStart()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, reason);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // "file/data" becomes a path inside the temporary folder, while the /proc name is used as
        // it stands.
        const QString dataDir = name.startsWith(QLatin1Char('/')) ? name : dir.filePath(name);

        QProcess corvane;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        environment.insert(QStringLiteral("CORVANE_TUNNEL_SERVICE_SOCKET"), QString());
        corvane.setProcessEnvironment(environment);
        corvane.start(qEnvironmentVariable("CORVANE_BIN_DIR") + QStringLiteral("/corvane"),
                      {QStringLiteral("--data-dir"), dataDir, QStringLiteral("--api-base-url"),
                       QStringLiteral("http://127.0.0.1:9/api")});
        QVERIFY(corvane.waitForStarted());
        const bool ended = corvane.waitForFinished(10000);
        // The child is stopped before the check below, which returns from the function when it
        // fails.
        if (!ended) {
            corvane.kill();
            corvane.waitForFinished();
        }
        QVERIFY2(ended, "the program started with an unusable data directory");
        const QByteArray errors = corvane.readAllStandardError();
        // A crash would also give a non-zero code, so a normal exit is required first.
        QCOMPARE(corvane.exitStatus(), QProcess::NormalExit);
        QVERIFY(corvane.exitCode() != 0);
        QVERIFY2(errors.contains(reason) && errors.contains(dataDir.toUtf8()), errors.constData());
    }
};

QTEST_GUILESS_MAIN(TestDataDirectoryCheck)
#include "tst_datadirectorycheck.moc"
