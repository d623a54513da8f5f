#include "channelcodec.h"

#include <QDateTime>
#include <QTest>
#include <QUrl>

#include <limits>

using namespace Corvane;

class TestChannelCodec : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected");

        const QVariantMap nested{{QStringLiteral("address"), QStringLiteral("10.0.0.2/32")},
                                 {QStringLiteral("dns"), QVariantList{QStringLiteral("1.1.1.1")}},
                                 {QStringLiteral("mtu"), qint64(1420)},
                                 {QStringLiteral("up"), true},
                                 {QStringLiteral("none"), QVariant()}};
        QTest::newRow("null") << QVariant() << QVariant();
        QTest::newRow("true") << QVariant(true) << QVariant(true);
        QTest::newRow("false") << QVariant(false) << QVariant(false);
        QTest::newRow("int") << QVariant(42) << QVariant(qint64(42));
        QTest::newRow("int64 max") << QVariant(std::numeric_limits<qint64>::max())
                                   << QVariant(std::numeric_limits<qint64>::max());
        QTest::newRow("int64 min") << QVariant(std::numeric_limits<qint64>::min())
                                   << QVariant(std::numeric_limits<qint64>::min());
        QTest::newRow("double") << QVariant(1.5) << QVariant(1.5);
        QTest::newRow("string") << QVariant(QStringLiteral("héllo ✓")) << QVariant(QStringLiteral("héllo ✓"));
        QTest::newRow("empty string") << QVariant(QString()) << QVariant(QString());
        QTest::newRow("string list") << QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b")})
                                     << QVariant(QVariantList{QStringLiteral("a"), QStringLiteral("b")});
        QTest::newRow("mixed list") << QVariant(QVariantList{1, QStringLiteral("x"), QVariant(), false})
                                    << QVariant(QVariantList{qint64(1), QStringLiteral("x"), QVariant(), false});
        QTest::newRow("nested map") << QVariant(nested) << QVariant(nested);
        QTest::newRow("empty map") << QVariant(QVariantMap()) << QVariant(QVariantMap());
    }

    void roundTrip()
    {
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        const QVariant copy = ChannelCodec::copy(value);
        QCOMPARE(copy, expected);
        if (expected.isValid())
            QCOMPARE(copy.typeId(), expected.typeId());
        else
            QVERIFY(!copy.isValid());
    }

    void rejectsOtherKinds_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("bytes") << QVariant(QByteArray("raw"));
        QTest::newRow("date") << QVariant(QDateTime::currentDateTimeUtc());
        QTest::newRow("url") << QVariant(QUrl(QStringLiteral("https://example.invalid")));
        QTest::newRow("object") << QVariant::fromValue(static_cast<QObject *>(this));
        QTest::newRow("nested in list") << QVariant(QVariantList{1, QByteArray("x")});
        QTest::newRow("nested in map") << QVariant(QVariantMap{{QStringLiteral("k"), QSizeF(1, 2)}});
        QTest::newRow("uint64 too big") << QVariant(std::numeric_limits<quint64>::max());
    }

    void rejectsOtherKinds()
    {
        QFETCH(QVariant, value);
        QVERIFY_THROWS_EXCEPTION(ChannelCodec::ChannelCodecError, ChannelCodec::encode(value));
    }

    void rejectsMalformedBytes()
    {
        QVERIFY_THROWS_EXCEPTION(ChannelCodec::ChannelCodecError, ChannelCodec::decode(QByteArray("\xff\x00", 2)));
        // A map with an integer key is valid CBOR but not a value of ours.
        QVERIFY_THROWS_EXCEPTION(ChannelCodec::ChannelCodecError, ChannelCodec::decode(QByteArray("\xa1\x01\x02", 3)));
        // Byte strings are refused on the way in too.
        QVERIFY_THROWS_EXCEPTION(ChannelCodec::ChannelCodecError, ChannelCodec::decode(QByteArray("\x41\x61", 2)));
    }

    void nestingIsBounded_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("carried");
        QTest::newRow("as deep as allowed") << ChannelCodec::maxNesting << true;
        QTest::newRow("one level more") << ChannelCodec::maxNesting + 1 << false;
        QTest::newRow("a thousand deep") << 1000 << false;
    }

    void nestingIsBounded()
    {
        QFETCH(int, depth);
        QFETCH(bool, carried);
        // Lists in maps in lists..., and the same nesting as raw CBOR (0x81:
        // a list of one), as a peer that skips the encoder would send it.
        QVariant value = 7;
        QByteArray bytes("\x07", 1);
        for (int level = 0; level < depth; ++level) {
            value = level % 2 ? QVariant(QVariantMap{{QStringLiteral("k"), value}}) : QVariant(QVariantList{value});
            bytes.prepend('\x81');
        }
        if (carried) {
            QCOMPARE(ChannelCodec::decode(ChannelCodec::encode(value)), value);
            QVERIFY(ChannelCodec::decode(bytes).isValid());
        } else {
            QVERIFY_THROWS_EXCEPTION(ChannelCodec::ChannelCodecError, ChannelCodec::encode(value));
            QVERIFY_THROWS_EXCEPTION(ChannelCodec::ChannelCodecError, ChannelCodec::decode(bytes));
        }
    }

    void copyIsIndependent()
    {
        QVariantMap original{{QStringLiteral("list"), QVariantList{1, 2}}};
        QVariant copy = ChannelCodec::copy(original);
        original.insert(QStringLiteral("list"), QVariantList{3});
        QCOMPARE(copy.toMap().value(QStringLiteral("list")).toList().size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestChannelCodec)
#include "tst_channelcodec.moc"
