#include "apptheme.h"
#include "branding.h"
#include "portaldesktopappearance.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QHash>
#include <QSignalSpy>
#include <QTest>

using namespace Corvane;

namespace {

const QString kServerConnection = QStringLiteral("test-settings-portal");
const QString &kAppearance = PortalDesktopAppearance::appearanceGroup;
const QString &kColorScheme = PortalDesktopAppearance::colorSchemeKey;
const QString &kGnomeInterface = PortalDesktopAppearance::gnomeInterfaceGroup;
const QString &kEnableAnimations = PortalDesktopAppearance::enableAnimationsKey;
const QString &kKdeGlobals = PortalDesktopAppearance::kdeGlobalsGroup;
const QString &kAnimationFactor = PortalDesktopAppearance::animationFactorKey;

} // namespace

// A small settings portal on its own connection to the test's private bus:
// answers Read like the real one (the value wrapped in one more variant),
// NotFound for what it does not hold, and announces changes.
class TestSettingsPortal
    : public QObject
    , protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    TestSettingsPortal()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kServerConnection))
    {}

    ~TestSettingsPortal() override
    {
        m_bus.unregisterService(PortalDesktopAppearance::serviceName);
        m_bus.unregisterObject(PortalDesktopAppearance::objectPath);
        QDBusConnection::disconnectFromBus(kServerConnection);
    }

    bool registerOnBus()
    {
        return m_bus.registerObject(PortalDesktopAppearance::objectPath, this,
                                    QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
            && m_bus.registerService(PortalDesktopAppearance::serviceName);
    }

    void set(const QString &group, const QString &key, const QVariant &value)
    {
        m_values.insert(group + QLatin1Char('/') + key, value);
    }

    void change(const QString &group, const QString &key, const QVariant &value)
    {
        set(group, key, value);
        Q_EMIT SettingChanged(group, key, QDBusVariant(value));
    }

    int reads = 0;

public Q_SLOTS:
    QDBusVariant Read(const QString &group, const QString &key)
    {
        ++reads;
        const auto it = m_values.constFind(group + QLatin1Char('/') + key);
        if (it == m_values.cend()) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such setting"));
            return {};
        }
        return QDBusVariant(QVariant::fromValue(QDBusVariant(*it)));
    }

Q_SIGNALS:
    void SettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    QDBusConnection m_bus;
    QHash<QString, QVariant> m_values;
};

// The desktop's own appearance, read from the settings portal of the test on
// a private session bus: the colour scheme the "system" theme follows and the
// animation switch behind reduced motion.
class TestDesktopAppearance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run inside dbus-run-session"); }

    void withoutAPortalTheSchemeIsUnknownAndThePaletteDecides()
    {
        PortalDesktopAppearance desktop;
        QTest::qWait(200);
        QCOMPARE(desktop.colorScheme(), DesktopAppearance::ColorScheme::Unknown);
        QVERIFY(!desktop.reducedMotion());
        // The offscreen platform's palette is a light one.
        AppTheme theme(Branding(), AppTheme::systemMode, &desktop);
        QVERIFY(!theme.isDark());
        QVERIFY(!theme.reducedMotion());
    }

    void systemThemeFollowsTheColorScheme()
    {
        TestSettingsPortal portal;
        portal.set(kAppearance, kColorScheme, 1u);
        QVERIFY(portal.registerOnBus());

        PortalDesktopAppearance desktop;
        AppTheme theme(Branding(), AppTheme::systemMode, &desktop);
        AppTheme fixed(Branding(), AppTheme::lightMode, &desktop);
        QTRY_COMPARE(desktop.colorScheme(), DesktopAppearance::ColorScheme::Dark);
        QTRY_VERIFY(theme.isDark());
        QTRY_COMPARE(theme.palette(), theme.darkPalette());
        QVERIFY(!fixed.isDark());

        QSignalSpy darkChanges(&theme, &AppTheme::darkChanged);
        portal.change(kAppearance, kColorScheme, 2u);
        QTRY_COMPARE(desktop.colorScheme(), DesktopAppearance::ColorScheme::Light);
        QVERIFY(!theme.isDark());
        QCOMPARE(darkChanges.count(), 1);

        portal.change(kAppearance, kColorScheme, 1u);
        QTRY_VERIFY(theme.isDark());
        // No preference: the platform palette (light here) decides again.
        portal.change(kAppearance, kColorScheme, 0u);
        QTRY_COMPARE(desktop.colorScheme(), DesktopAppearance::ColorScheme::NoPreference);
        QVERIFY(!theme.isDark());
        // Other settings leave the scheme alone.
        portal.change(QStringLiteral("org.freedesktop.other"), kColorScheme, 1u);
        QTest::qWait(100);
        QCOMPARE(desktop.colorScheme(), DesktopAppearance::ColorScheme::NoPreference);
    }

    void reducedMotionFollowsTheDesktopsAnimationSwitch_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("off");
        QTest::addColumn<QVariant>("on");
        QTest::newRow("gnome") << kGnomeInterface << kEnableAnimations << QVariant(false) << QVariant(true);
        QTest::newRow("kde") << kKdeGlobals << kAnimationFactor << QVariant(0.0) << QVariant(0.5);
    }

    void reducedMotionFollowsTheDesktopsAnimationSwitch()
    {
        QFETCH(QString, group);
        QFETCH(QString, key);
        QFETCH(QVariant, off);
        QFETCH(QVariant, on);
        TestSettingsPortal portal;
        portal.set(group, key, off);
        QVERIFY(portal.registerOnBus());

        PortalDesktopAppearance desktop;
        AppTheme theme(Branding(), AppTheme::systemMode, &desktop);
        QSignalSpy changes(&theme, &AppTheme::reducedMotionChanged);
        QTRY_VERIFY(theme.reducedMotion());
        // No colour scheme published: unknown, not "no preference".
        QTRY_COMPARE(portal.reads, 3);
        QCOMPARE(desktop.colorScheme(), DesktopAppearance::ColorScheme::Unknown);

        portal.change(group, key, on);
        QTRY_VERIFY(!theme.reducedMotion());
        portal.change(group, key, off);
        QTRY_VERIFY(theme.reducedMotion());
        QCOMPARE(changes.count(), 3);
    }
};

QTEST_MAIN(TestDesktopAppearance)
#include "tst_desktopappearance.moc"
