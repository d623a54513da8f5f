#include "models/vpntraffic.h"

#include <QTest>

using namespace Corvane;

namespace {

// QTest tables cannot hold std::optional; a null QString stands for absent.
std::optional<QString> optional(const QString &text)
{
    return text.isNull() ? std::nullopt : std::optional<QString>(text);
}

QString orNull(const std::optional<QString> &text)
{
    return text.value_or(QString());
}

} // namespace

class TestVpnTraffic : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formatBytes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");

        constexpr qint64 kib = 1024;
        QTest::newRow("negative") << qint64(-5) << "0 B";
        QTest::newRow("zero") << qint64(0) << "0 B";
        QTest::newRow("one") << qint64(1) << "1 B";
        QTest::newRow("512") << qint64(512) << "512 B";
        QTest::newRow("1023") << qint64(1023) << "1023 B";
        QTest::newRow("1024") << kib << "1.0 KB";
        QTest::newRow("1536") << qint64(1536) << "1.5 KB";
        QTest::newRow("just under a MB") << qint64(1024 * 1024 - 1) << "1024.0 KB";
        QTest::newRow("MB") << qint64(5 * kib * kib + 300 * kib) << "5.3 MB";
        QTest::newRow("GB") << 3 * kib * kib * kib << "3.0 GB";
        QTest::newRow("TB") << 2 * kib * kib * kib * kib << "2.0 TB";
        QTest::newRow("stops at TB") << 5 * kib * kib * kib * kib * kib << "5120.0 TB";
    }

    void formatBytes()
    {
        QFETCH(qint64, bytes);
        QTEST(VpnTraffic::formatBytes(bytes), "text");
    }

    void formatEngineValue_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("formatted");

        QTest::newRow("absent") << QString() << QString();
        QTest::newRow("blank") << "   " << QString();
        QTest::newRow("byte count") << " 1536 "
                                    << "1.5 KB";
        QTest::newRow("zero") << "0"
                              << "0 B";
        QTest::newRow("preformatted with arrow") << QString::fromUtf8("1.2 MB \u2193") << "1.2 MB";
        QTest::newRow("arrow in front") << QString::fromUtf8("\u2191 300 KB") << "300 KB";
        QTest::newRow("only arrows") << QString::fromUtf8(" \u2193\u2191 ") << QString();
        QTest::newRow("other text kept") << "n/a"
                                         << "n/a";
    }

    void formatEngineValue()
    {
        QFETCH(QString, value);
        QTEST(orNull(VpnTraffic::formatEngineValue(optional(value))), "formatted");
    }

    void fromEngine_data()
    {
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("downloaded");
        QTest::addColumn<QString>("uploaded");

        QTest::newRow("nothing moved") << "0"
                                       << "0" << false << ""
                                       << "";
        QTest::newRow("nothing moved, padded") << " 0 "
                                               << "0" << false << ""
                                               << "";
        QTest::newRow("upload only") << "0"
                                     << "12" << true << "0 B"
                                     << "12 B";
        QTest::newRow("both") << "2048"
                              << "1024" << true << "2.0 KB"
                              << "1.0 KB";
        QTest::newRow("one side missing") << QString() << "12" << false << ""
                                          << "";
        QTest::newRow("one side blank") << "12"
                                        << " " << false << ""
                                        << "";
        QTest::newRow("preformatted") << QString::fromUtf8("1.2 MB \u2193") << QString::fromUtf8("0.3 MB \u2191")
                                      << true << "1.2 MB"
                                      << "0.3 MB";
    }

    void fromEngine()
    {
        QFETCH(QString, received);
        QFETCH(QString, sent);
        QFETCH(bool, present);

        const std::optional<VpnTraffic> traffic = VpnTraffic::fromEngine(optional(received), optional(sent));
        QCOMPARE(traffic.has_value(), present);
        if (present) {
            QTEST(traffic->downloaded, "downloaded");
            QTEST(traffic->uploaded, "uploaded");
        }
    }
};

QTEST_GUILESS_MAIN(TestVpnTraffic)
#include "tst_vpntraffic.moc"
