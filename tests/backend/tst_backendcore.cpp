// In-process checks of the backend's pieces that the HTTP tests cannot reach.

#include "passwordhasher.h"
#include "tunneladdresspool.h"

#include <QtTest>

class BackendCoreTest : public QObject
{
    Q_OBJECT

private slots:
    void passwordVerification_data();
    void passwordVerification();
    void addressPoolRunsOutCleanly();
};

void BackendCoreTest::passwordVerification_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("expected");

    // A low iteration count keeps the table fast; the format carries it.
    const QString good = PasswordHasher::hash(QStringLiteral("s3cret"), PasswordHasher::MinIterations);
    const QStringList parts = good.split(QLatin1Char('$'));
    const auto with = [&](int index, const QString &value) {
        QStringList changed = parts;
        changed[index] = value;
        return changed.join(QLatin1Char('$'));
    };

    QTest::newRow("right password") << good << "s3cret" << true;
    QTest::newRow("wrong password") << good << "s3cret!" << false;
    QTest::newRow("empty password") << good << "" << false;
    QTest::newRow("other scheme") << with(0, QStringLiteral("pbkdf2-sha1")) << "s3cret" << false;
    QTest::newRow("no iterations") << with(1, QStringLiteral("0")) << "s3cret" << false;
    QTest::newRow("absurd iterations") << with(1, QStringLiteral("999999999999")) << "s3cret" << false;
    QTest::newRow("salt not base64") << with(2, QStringLiteral("***")) << "s3cret" << false;
    QTest::newRow("digest cut short") << with(3, parts.at(3).left(8)) << "s3cret" << false;
    QTest::newRow("missing field") << parts.mid(0, 3).join(QLatin1Char('$')) << "s3cret" << false;
    QTest::newRow("clear text") << "s3cret"
                                << "s3cret" << false;
    QTest::newRow("empty") << ""
                           << "" << false;
}

void BackendCoreTest::passwordVerification()
{
    QFETCH(QString, stored);
    QFETCH(QString, password);
    QFETCH(bool, expected);
    QCOMPARE(PasswordHasher::verify(password, stored), expected);
}

void BackendCoreTest::addressPoolRunsOutCleanly()
{
    // A /30 leaves one device address next to the network, gateway and broadcast.
    TunnelAddressPool pool(QHostAddress::parseSubnet(QStringLiteral("10.9.8.4/30")));
    const auto first = pool.addressFor(QStringLiteral("device-a"));
    QVERIFY(first.has_value());
    QCOMPARE(first->toString(), QStringLiteral("10.9.8.6"));
    QVERIFY(!pool.addressFor(QStringLiteral("device-b")).has_value());
    QCOMPARE(pool.addressFor(QStringLiteral("device-a")), first);
}

QTEST_GUILESS_MAIN(BackendCoreTest)
#include "tst_backendcore.moc"
