#include "branding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Corvane;

class TestBranding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parsesColors_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("expected"); // "" = no colour

        QTest::newRow("short hex") << QJsonValue("#abc") << "#FFAABBCC";
        QTest::newRow("six digits, no hash") << QJsonValue("2563eb") << "#FF2563EB";
        QTest::newRow("eight digits") << QJsonValue("80FFFFFF") << "#80FFFFFF";
        QTest::newRow("padded with blanks") << QJsonValue("  #0f172a ") << "#FF0F172A";
        QTest::newRow("integer") << QJsonValue(4280640491.0) << "#FF2563EB";
        QTest::newRow("signed integer") << QJsonValue(-14326805.0) << "#FF2563EB";
        QTest::newRow("five digits") << QJsonValue("#12345") << "";
        QTest::newRow("not hex") << QJsonValue("zzzzzz") << "";
        QTest::newRow("0x prefix") << QJsonValue("0x2563EB") << "";
        QTest::newRow("signed text") << QJsonValue("+2563EB0") << "";
        QTest::newRow("empty") << QJsonValue("") << "";
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "";
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << "";
        QTest::newRow("boolean") << QJsonValue(true) << "";
        QTest::newRow("fraction") << QJsonValue(1.5) << "";
    }
    void parsesColors()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, expected);
        const auto color = Branding::parseColor(value);
        QCOMPARE(color ? Branding::colorToHex(*color) : QString(), expected);
    }

    void unusableColorsTakeTheDefaults()
    {
        const Branding branding =
            Branding::fromJson({{"primary_color", "#12345"}, {"secondary_color", "zzzzzz"}, {"brand_name", "   "}});
        QCOMPARE(branding.primaryColor(), Branding::defaultPrimaryColor);
        QCOMPARE(branding.secondaryColor(), Branding::defaultSecondaryColor);
        QCOMPARE(branding.brandName(), QStringLiteral("Corvane"));
        QCOMPARE(branding, Branding());
    }

    void colorToHexPadsToEightDigits()
    {
        QCOMPARE(Branding::colorToHex(0xFF2563EB), QStringLiteral("#FF2563EB"));
        QCOMPARE(Branding::colorToHex(0x00000A0B), QStringLiteral("#00000A0B"));
    }

    void readsTextsTrimmedAndBlankAsAbsent()
    {
        const Branding branding = Branding::fromJson({
            {"brand_name", " Acme "},
            {"logo_url", "  "},
            {"support_url", QJsonValue::Null},
            {"support_email", " help@acme.test "},
        });
        QCOMPARE(branding.brandName(), QStringLiteral("Acme"));
        QVERIFY(!branding.logoUrl());
        QVERIFY(!branding.hasLogo());
        QVERIFY(!branding.supportUrl());
        QCOMPARE(branding.supportEmail(), QStringLiteral("help@acme.test"));
        QVERIFY(branding.hasSupportEmail());

        // A number where text was expected is read as its text.
        QCOMPARE(Branding::fromJson({{"brand_name", 42}}).brandName(), QStringLiteral("42"));
    }

    void roundTripsThroughJson_data()
    {
        QTest::addColumn<Branding>("branding");
        QTest::newRow("neutral") << Branding();
        QTest::newRow("full") << Branding("Acme", 0x80FFFFFF, 0xFF000000, "https://cdn.acme.test/logo.png",
                                          "https://acme.test/help", "help@acme.test");
        QTest::newRow("transparent colour") << Branding("Zed", 0x00000000, 0x0000000F);
    }
    void roundTripsThroughJson()
    {
        QFETCH(Branding, branding);
        const QJsonObject json = branding.toJson();
        QCOMPARE(json.size(), 6);
        // Through text as well, the way it is cached.
        const QJsonObject reread = QJsonDocument::fromJson(QJsonDocument(json).toJson()).object();
        QCOMPARE(Branding::fromJson(reread), branding);
        QCOMPARE(qHash(Branding::fromJson(reread)), qHash(branding));
    }

    void writesAbsentTextsAsNull()
    {
        const QJsonObject json = Branding().toJson();
        QCOMPARE(json.value("brand_name").toString(), QStringLiteral("Corvane"));
        QCOMPARE(json.value("primary_color").toString(), QStringLiteral("#FF2563EB"));
        QCOMPARE(json.value("secondary_color").toString(), QStringLiteral("#FF0F172A"));
        QVERIFY(json.value("logo_url").isNull());
        QVERIFY(json.value("support_url").isNull());
        QVERIFY(json.value("support_email").isNull());
    }

    void equalityCoversEveryField()
    {
        const Branding base("Acme", 0xFF112233, 0xFF445566, "https://l", "https://s", "a@b");
        QCOMPARE(base, Branding("Acme", 0xFF112233, 0xFF445566, "https://l", "https://s", "a@b"));
        QVERIFY(base != Branding("Acme", 0xFF112233, 0xFF445566, "https://l", "https://s", "other@b"));
        QVERIFY(base != Branding("Acme", 0xFF112233, 0xFF445566, "https://other", "https://s", "a@b"));
        QVERIFY(base != Branding("Acme", 0xFF112234, 0xFF445566, "https://l", "https://s", "a@b"));
        QVERIFY(base != Branding("Acme", 0xFF112233, 0xFF445566, "https://l", std::nullopt, "a@b"));
        QVERIFY(base != Branding("acme", 0xFF112233, 0xFF445566, "https://l", "https://s", "a@b"));
    }

    void vpnLabel_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        QTest::newRow("plain") << "Acme"
                               << "Acme VPN";
        QTest::newRow("already vpn") << "AcmeVPN"
                                     << "AcmeVPN";
        QTest::newRow("lower case") << "myvpn club"
                                    << "myvpn club";
        QTest::newRow("mixed case") << "Fast Vpn"
                                    << "Fast Vpn";
    }
    void vpnLabel()
    {
        QFETCH(QString, name);
        QFETCH(QString, label);
        QCOMPARE(Branding(name, 0, 0).vpnLabel(), label);
    }

    void textForm()
    {
        QCOMPARE(Branding("Acme", 0xFF2563EB, 0xFF0F172A, "https://l").toString(),
                 QStringLiteral("Branding(Acme, #FF2563EB, #FF0F172A, logo: https://l)"));
    }
};

QTEST_GUILESS_MAIN(TestBranding)
#include "tst_branding.moc"
