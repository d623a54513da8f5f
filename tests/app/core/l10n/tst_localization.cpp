#include "core/l10n/applocalizations.h"
#include "core/l10n/languagecode.h"
#include "core/l10n/localizationtable.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace Corvane;

namespace {

QStringList placeholders(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("\\{[^{}]*\\}"));
    QStringList found;
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        found.append(it.next().captured());
    found.sort();
    return found;
}

bool hasArabicLetter(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.script() == QChar::Script_Arabic; });
}

} // namespace

class TestLocalization : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyKeyInBothLanguages_data()
    {
        QTest::addColumn<QString>("key");
        for (const QString &key : LocalizationTable::builtIn().keys())
            QTest::newRow(qPrintable(key)) << key;
    }

    void everyKeyInBothLanguages()
    {
        QFETCH(QString, key);
        const LocalizationTable &table = LocalizationTable::builtIn();
        const LocalizationTable::Texts english = table.texts(QStringLiteral("en"));
        const LocalizationTable::Texts arabic = table.texts(QStringLiteral("ar"));
        QVERIFY(english.contains(key));
        QVERIFY(arabic.contains(key));
        QVERIFY(!english.value(key).isEmpty());
        QCOMPARE(placeholders(arabic.value(key)), placeholders(english.value(key)));
        // Catches an English text copied over instead of translated.
        if (key == QLatin1String("vpn"))
            QCOMPARE(arabic.value(key), QStringLiteral("VPN"));
        else
            QVERIFY2(hasArabicLetter(arabic.value(key)), qPrintable(arabic.value(key)));
    }

    void languagesCarryTheSameKeys()
    {
        const LocalizationTable &table = LocalizationTable::builtIn();
        QCOMPARE(table.languages(), QStringList({QStringLiteral("ar"), QStringLiteral("en")}));
        const auto keySet = [&](const QString &code) {
            const QStringList keys = table.texts(code).keys();
            return QSet<QString>(keys.cbegin(), keys.cend());
        };
        const QSet<QString> ordered(table.keys().cbegin(), table.keys().cend());
        QCOMPARE(ordered.size(), table.keys().size());
        QCOMPARE(keySet(QStringLiteral("en")), ordered);
        QCOMPARE(keySet(QStringLiteral("ar")), ordered);
    }

    void translate_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        QTest::newRow("english") << "en"
                                 << "connecting"
                                 << "Connecting...";
        QTest::newRow("arabic") << "ar"
                                << "connect" << QStringLiteral(u"اتصال");
        QTest::newRow("arabic with region") << "ar_EG"
                                            << "connect" << QStringLiteral(u"اتصال");
        QTest::newRow("unknown language") << "fr"
                                          << "connect"
                                          << "Connect";
        QTest::newRow("deprecated code of an unknown language") << "iw"
                                                                << "connect"
                                                                << "Connect";
        QTest::newRow("empty locale") << ""
                                      << "connect"
                                      << "Connect";
        QTest::newRow("unknown key") << "ar"
                                     << "noSuchKey"
                                     << "noSuchKey";
        QTest::newRow("unknown key with brand") << "en"
                                                << "Welcome to {brand}"
                                                << "Welcome to Acme";
        QTest::newRow("brand") << "en"
                               << "authenticateToAccess"
                               << "Authenticate to access Acme";
        QTest::newRow("brand in arabic") << "ar"
                                         << "authenticateToAccess" << QStringLiteral(u"تحقّق من هويتك للوصول إلى Acme");
        QTest::newRow("quotes and brand")
            << "en"
            << "killSwitchAndroidHint"
            << "Android does this itself. In the system VPN settings, open Acme and turn on \"Always-on VPN\" and "
               "\"Block connections without VPN\".";
        QTest::newRow("version placeholders stay") << "en"
                                                   << "updateVersionLine"
                                                   << "Version {new} is ready to install. You have version {current}.";
        QTest::newRow("version placeholders stay in arabic")
            << "ar"
            << "updateVersionLine" << QStringLiteral(u"الإصدار {new} جاهز للتثبيت. الإصدار المثبّت لديك هو {current}.");
    }

    void translate()
    {
        QFETCH(QString, locale);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QCOMPARE(AppLocalizations::translate(key, locale, QStringLiteral("Acme")), expected);
    }

    // A hint that tells the user which button to press quotes that button's
    // own label, in both languages, so the two never drift apart.
    void hintsQuoteTheButtonsTheyName_data()
    {
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("button");
        QTest::newRow("could not reconnect: Disconnect") << "vpnCouldNotReconnect"
                                                         << "disconnect";
        QTest::newRow("paused: Disconnect") << "autoConnectPausedHint"
                                            << "disconnect";
        QTest::newRow("reconnect stopped: Connect") << "vpnReconnectStopped"
                                                    << "connect";
        QTest::newRow("allow the extension: Connect") << "macAllowExtension"
                                                      << "connect";
        QTest::newRow("allow the update: Try again") << "updateAllowManual"
                                                     << "updateTryAgain";
    }

    void hintsQuoteTheButtonsTheyName()
    {
        QFETCH(QString, hint);
        QFETCH(QString, button);
        const QString arabicHint = AppLocalizations::translate(hint, QStringLiteral("ar"), QStringLiteral("Acme"));
        const QString arabicLabel = AppLocalizations::translate(button, QStringLiteral("ar"), QStringLiteral("Acme"));
        QVERIFY2(arabicHint.contains(QStringLiteral(u"\u00AB") + arabicLabel + QStringLiteral(u"\u00BB")),
                 qPrintable(arabicHint));
        const QString englishHint = AppLocalizations::translate(hint, QStringLiteral("en"), QStringLiteral("Acme"));
        const QString englishLabel = AppLocalizations::translate(button, QStringLiteral("en"), QStringLiteral("Acme"));
        QVERIFY2(englishHint.contains(englishLabel), qPrintable(englishHint));
    }

    void missingTextsFallBackToEnglishThenTheKey()
    {
        const LocalizationTable table(
            {QStringLiteral("greeting"), QStringLiteral("farewell")},
            {{QStringLiteral("en"),
              {{QStringLiteral("greeting"), QStringLiteral("Hello")},
               {QStringLiteral("farewell"), QStringLiteral("Goodbye")}}},
             {QStringLiteral("ar"), {{QStringLiteral("greeting"), QStringLiteral(u"مرحبًا")}}}});
        QCOMPARE(table.lookup(QStringLiteral("greeting"), QStringLiteral("ar")), QStringLiteral(u"مرحبًا"));
        QCOMPARE(table.lookup(QStringLiteral("farewell"), QStringLiteral("ar")), QStringLiteral("Goodbye"));
        QCOMPARE(table.lookup(QStringLiteral("greeting"), QStringLiteral("de")), QStringLiteral("Hello"));
        QCOMPARE(table.lookup(QStringLiteral("unknown"), QStringLiteral("ar")), QStringLiteral("unknown"));
    }

    void canonicalLanguageCodes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en") << "en"
                            << "en";
        QTest::newRow("ar") << "ar"
                            << "ar";
        QTest::newRow("iw") << "iw"
                            << "he";
        QTest::newRow("in") << "in"
                            << "id";
        QTest::newRow("mo") << "mo"
                            << "ro";
        QTest::newRow("ji") << "ji"
                            << "yi";
        QTest::newRow("three letters") << "drw"
                                       << "prs";
        QTest::newRow("upper case with region") << "IW-IL"
                                                << "he";
        QTest::newRow("posix name") << "en_US.UTF-8"
                                    << "en";
        QTest::newRow("unknown stays") << "xx"
                                       << "xx";
    }

    void canonicalLanguageCodes()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(canonicalLanguageCode(name), expected);
    }

    void localeAndBrandChangesBumpTheRevision()
    {
        AppLocalizations l10n;
        QCOMPARE(l10n.locale(), QStringLiteral("en"));
        QCOMPARE(l10n.brandName(), QStringLiteral("Corvane"));
        QVERIFY(!l10n.rightToLeft());
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
        QCOMPARE(l10n.translate(QStringLiteral("authenticateToAccess")),
                 QStringLiteral("Authenticate to access Corvane"));

        QSignalSpy revisions(&l10n, &AppLocalizations::revisionChanged);
        QSignalSpy directions(&l10n, &AppLocalizations::rightToLeftChanged);
        int revision = l10n.revision();

        l10n.setLocale(QStringLiteral("ar"));
        QCOMPARE(l10n.revision(), ++revision);
        QVERIFY(l10n.rightToLeft());
        QCOMPARE(directions.count(), 1);
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::RightToLeft);
        QCOMPARE(l10n.tr(QStringLiteral("connect"), l10n.revision()), QStringLiteral(u"اتصال"));

        // The same language again, also written differently: nothing to redraw.
        l10n.setLocale(QStringLiteral("ar"));
        l10n.setLocale(QStringLiteral("ar_SA"));
        QCOMPARE(revisions.count(), 1);

        l10n.setBrandName(QStringLiteral("Acme"));
        QCOMPARE(l10n.revision(), ++revision);
        QCOMPARE(l10n.translate(QStringLiteral("authenticateToAccess")),
                 QStringLiteral(u"تحقّق من هويتك للوصول إلى Acme"));
        l10n.setBrandName(QStringLiteral("Acme"));
        QCOMPARE(revisions.count(), 2);

        // Hebrew is not in the table: English texts, laid out left to right.
        l10n.setLocale(QStringLiteral("iw"));
        QCOMPARE(l10n.locale(), QStringLiteral("he"));
        QCOMPARE(l10n.revision(), ++revision);
        QVERIFY(!l10n.rightToLeft());
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
        QCOMPARE(l10n.translate(QStringLiteral("connect")), QStringLiteral("Connect"));
    }
};

QTEST_MAIN(TestLocalization)
#include "tst_localization.moc"
