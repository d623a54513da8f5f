#include "xdgautostart.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString execLine(const QString &entry)
{
    for (const QString &line : entry.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Exec=")))
            return line.mid(5);
    }
    return {};
}

} // namespace

// The freedesktop start-up entry, written into a config home in a temp dir.
class TestXdgAutostart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesAndRemovesTheEntry()
    {
        QTemporaryDir home;
        XdgAutostart autostart(home.path(), QStringLiteral("/opt/corvane/bin/corvane"), QStringLiteral("Corvane"));
        const QString path = QDir(home.path()).filePath(QStringLiteral("autostart/app.corvane.client.desktop"));
        QCOMPARE(autostart.entryPath(), path);
        QVERIFY(!autostart.isEnabled());

        QVERIFY(autostart.setEnabled(true));
        QVERIFY(autostart.isEnabled());
        const QString entry = read(path);
        QVERIFY(entry.startsWith(QLatin1String("[Desktop Entry]\n")));
        QVERIFY(entry.contains(QLatin1String("\nType=Application\n")));
        QVERIFY(entry.contains(QLatin1String("\nName=Corvane\n")));
        // The program alone: no arguments at all.
        QCOMPARE(execLine(entry), QStringLiteral("\"/opt/corvane/bin/corvane\""));
        // Nothing secret in it, but nobody else may change what the session starts.
        QVERIFY(!(QFile::permissions(path) & (QFile::WriteGroup | QFile::WriteOther)));

        // Again: the same file, nothing left over.
        QVERIFY(autostart.setEnabled(true));
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("app.corvane.client.desktop")});

        QVERIFY(autostart.setEnabled(false));
        QVERIFY(!QFile::exists(path));
        QVERIFY(!autostart.isEnabled());
        QVERIFY(autostart.setEnabled(false));
    }

    void quotesTheProgramPath_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");

        QTest::newRow("plain") << "/usr/bin/corvane"
                               << "\"/usr/bin/corvane\"";
        QTest::newRow("space") << "/home/a b/corvane"
                               << "\"/home/a b/corvane\"";
        // Inside quotes: \" \` \$ \\; then the string escape doubles each backslash.
        QTest::newRow("quote") << "/x/co\"rv"
                               << "\"/x/co\\\\\"rv\"";
        QTest::newRow("dollar and backtick") << "/x/$HOME/`id`"
                                             << "\"/x/\\\\$HOME/\\\\`id\\\\`\"";
        QTest::newRow("backslash") << "/x/a\\b"
                                   << "\"/x/a\\\\\\\\b\"";
        QTest::newRow("percent is no field code") << "/x/100%/corvane"
                                                  << "\"/x/100%%/corvane\"";
        QTest::newRow("newline") << "/x/a\nb"
                                 << "\"/x/a\\nb\"";
        QTest::newRow("semicolon and hash") << "/x/a;b#c"
                                            << "\"/x/a;b#c\"";
    }

    void quotesTheProgramPath()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);

        QCOMPARE(XdgAutostart::quotedExecArgument(program), exec);
        QTemporaryDir home;
        XdgAutostart autostart(home.path(), program, QStringLiteral("Corvane"));
        QVERIFY(autostart.setEnabled(true));
        // One line per key, whatever the path holds.
        QCOMPARE(execLine(read(autostart.entryPath())), exec);
    }

    void refusesARelativeProgram()
    {
        QTemporaryDir home;
        XdgAutostart autostart(home.path(), QStringLiteral("corvane"), QStringLiteral("Corvane"));
        QVERIFY(!autostart.setEnabled(true));
        QVERIFY(!QFile::exists(autostart.entryPath()));
    }

    void anEntrySwitchedOffByTheDesktopCountsAsOff()
    {
        QTemporaryDir home;
        XdgAutostart autostart(home.path(), QStringLiteral("/usr/bin/corvane"), QStringLiteral("Corvane"));
        QVERIFY(autostart.setEnabled(true));
        QFile file(autostart.entryPath());
        QVERIFY(file.open(QIODevice::Append));
        file.write("Hidden=true\n");
        file.close();
        QVERIFY(!autostart.isEnabled());
        // Switching on again writes our own entry back.
        QVERIFY(autostart.setEnabled(true));
        QVERIFY(autostart.isEnabled());
    }

    void ownDataDirKeepsTheEntryAway()
    {
        // A run with --data-dir never touches the session's real autostart folder.
        QTemporaryDir dataDir;
        const auto autostart = XdgAutostart::forDataDir(dataDir.path());
        QCOMPARE(autostart->entryPath(),
                 QDir(dataDir.path()).filePath(QStringLiteral("config/autostart/app.corvane.client.desktop")));
        QVERIFY(autostart->setEnabled(true));
        QVERIFY(QFile::exists(autostart->entryPath()));
        const QString program = execLine(read(autostart->entryPath()));
        QCOMPARE(program, XdgAutostart::quotedExecArgument(QCoreApplication::applicationFilePath()));

        // The default data dir means the user's own session.
        const auto user = XdgAutostart::forDataDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
        QCOMPARE(user->entryPath(),
                 QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                     .filePath(QStringLiteral("autostart/app.corvane.client.desktop")));
    }
};

QTEST_MAIN(TestXdgAutostart)
#include "tst_xdgautostart.moc"
