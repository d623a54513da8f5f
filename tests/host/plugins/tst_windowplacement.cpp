// The main window on a small, scaled screen: it fits the screen's available
// area, stays on it, and comes back where the last run left it. Runs on a
// 1440x900 offscreen screen at a scale of 1.5 (960x600 logical pixels).
#include "core/platform/preferencekeys.h"
#include "main/rememberedwindowplace.h"
#include "memorystores.h"
#include "quickwindowmanager.h"
#include "windowfit.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

using namespace Corvane;

// Makes the optional rectangle known to Qt's metatype system, which addColumn and QFETCH use to
// store and look up a column's type.
Q_DECLARE_METATYPE(std::optional<QRect>)

namespace {

// On the 960x600 screen this size is too large both ways, so every window opened at it there has
// to be shrunk. The minimum of 800x600 fits only as long as the frame takes no height.
const QSize defaultSize{1100, 750};
const QSize defaultMinimum{800, 600};

// QRect::contains counts shared edges as inside, so a window that fills the available area exactly
// still passes.
bool inside(const QRect &outer, const QRect &inner)
{
    return outer.contains(inner);
}

} // namespace

// The table test calls WindowFit::on directly with made-up screens and frames. The other two go
// through QuickWindowManager and real windows, where the frame margins come from the platform.
class TestWindowPlacement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The first three columns are the input, the last two the expected result. The expected
    // geometry is the window's content without its frame, so a frame shows up as an offset and a
    // smaller size.
    void fitsTheAvailableArea_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<std::optional<QRect>>("remembered");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QSize>("minimum");
        const QRect laptop(0, 0, 960, 600);
        const QRect underPanel(0, 32, 960, 568);
        // Takes 2 pixels off the width (1 + 1) and 29 off the height (28 + 1).
        const QMargins titleBar(1, 28, 1, 1);
        const std::optional<QRect> none;
        // Centred: (1920 - 1100) / 2 = 410 and (1080 - 750) / 2 = 165.
        QTest::newRow("large screen: centred at the wanted size")
            << QRect(0, 0, 1920, 1080) << QMargins() << none << QRect(410, 165, 1100, 750) << defaultMinimum;
        QTest::newRow("1.5x laptop: the whole screen") << laptop << QMargins() << none << laptop << defaultMinimum;
        // The content starts at 0 + 1 and 32 + 28 = 60 and gets 960 - 2 = 958 by 568 - 29 = 539.
        // The minimum height of 600 no longer fits, so it drops to 539 too.
        QTest::newRow("under a panel, with a title bar")
            << underPanel << titleBar << none << QRect(1, 60, 958, 539) << QSize(800, 539);
        const QRect desk(0, 0, 1280, 800);
        QTest::newRow("remembered: kept") << desk << QMargins() << std::optional(QRect(100, 50, 900, 650))
                                          << QRect(100, 50, 900, 650) << defaultMinimum;
        // The size fits and is kept; only the position moves, to the first spot where the frame's
        // left and top edges are on the screen, (1, 28).
        QTest::newRow("remembered beyond the edges: brought back")
            << desk << titleBar << std::optional(QRect(-104, -77, 900, 650)) << QRect(1, 28, 900, 650)
            << defaultMinimum;
        // 960 - 2 = 958 and 600 - 29 = 571, with the minimum height cut to the same 571.
        QTest::newRow("remembered on a larger screen: shrunk onto this one")
            << laptop << titleBar << std::optional(QRect(700, 400, 1650, 1124)) << QRect(1, 28, 958, 571)
            << QSize(800, 571);
        QTest::newRow("remembered smaller than the minimum: grown")
            << QRect(0, 0, 1920, 1080) << QMargins() << std::optional(QRect(10, 10, 200, 100))
            << QRect(10, 10, 800, 600) << defaultMinimum;
        // The area's own origin counts: 1920 + (1280 - 1100) / 2 = 2010, and (1024 - 750) / 2 =
        // 137.
        QTest::newRow("second screen to the right")
            << QRect(1920, 0, 1280, 1024) << QMargins() << none << QRect(2010, 137, 1100, 750) << defaultMinimum;
    }

    void fitsTheAvailableArea()
    {
        QFETCH(QRect, available);
        QFETCH(QMargins, frame);
        QFETCH(std::optional<QRect>, remembered);
        QFETCH(QRect, geometry);
        QFETCH(QSize, minimum);
        const WindowFit fit = WindowFit::on(available, frame, defaultSize, defaultMinimum, remembered);
        QCOMPARE(fit.geometry, geometry);
        QCOMPARE(fit.minimumSize, minimum);
        // Adding the frame back gives the outer rectangle. For the panel row, (1, 60, 958, 539)
        // grows to (0, 32, 960, 568), which is the available area itself.
        QVERIFY(inside(available, fit.geometry.marginsAdded(frame)));
    }

    void windowOnAScaledLaptopScreen()
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        QCOMPARE(screen->devicePixelRatio(), 1.5);
        const QRect available = screen->availableGeometry();
        QCOMPARE(available.size(), QSize(960, 600));

        QQuickWindow window;
        QuickWindowManager manager(&window);
        manager.applyOptions({defaultSize, defaultMinimum, true, QStringLiteral("Corvane"), std::nullopt});
        manager.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY2(inside(available, window.frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(window.frameGeometry().x())
                                .arg(window.frameGeometry().y())
                                .arg(window.frameGeometry().width())
                                .arg(window.frameGeometry().height())));
        // If the minimum plus the frame were taller than the screen, the user could not shrink the
        // window to fit.
        QVERIFY(window.minimumHeight() + window.frameMargins().top() + window.frameMargins().bottom()
                <= available.height());

        // A place left by a run on a bigger screen comes back onto this one.
        QQuickWindow again;
        QuickWindowManager restored(&again);
        restored.applyOptions({defaultSize, defaultMinimum, true, QString(), QRect(-104, -77, 1650, 1124)});
        restored.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QVERIFY(inside(available, again.frameGeometry()));
    }

    void placeIsRememberedBetweenRuns()
    {
        MemoryPreferencesStore preferences;
        // The height of 598 is under the default minimum of 600, so this place comes back
        // unchanged only if the minimum was cut to the room the frame leaves.
        const QRect moved(100, 1, 840, 598);
        {
            QQuickWindow window;
            QuickWindowManager manager(&window);
            // The lambda holds the store by reference. That works because the store is declared
            // outside the block and outlives this manager.
            QObject::connect(&manager, &WindowManager::placeChanged, &manager,
                             [&preferences](const QRect &place) { RememberedWindowPlace::write(preferences, place); });
            manager.applyOptions(
                {defaultSize, defaultMinimum, true, QString(), RememberedWindowPlace::read(preferences)});
            manager.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // The user moves and resizes it (its frame just fits), then closes it at once.
            window.setGeometry(moved);
            QTRY_COMPARE(window.geometry(), moved);
            manager.hide();
        }
        // Nothing waits here, so the last place must have been written by the time hide() returned
        // and the first window and manager were destroyed.
        QCOMPARE(RememberedWindowPlace::read(preferences), std::optional(moved));

        QQuickWindow window;
        QuickWindowManager manager(&window);
        manager.applyOptions({defaultSize, defaultMinimum, true, QString(), RememberedWindowPlace::read(preferences)});
        manager.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(window.geometry(), moved);

        // What no run of ours wrote opens at the default place.
        for (const char *record : {"", "{\"x\":1,\"y\":2,\"width\":0,\"height\":5}", "{\"x\":\"1\"}", "[1,2,3,4]",
                                   "{\"x\":0,\"y\":0,\"width\":1e300,\"height\":600}"}) {
            // The records include a width of 0, text where a number belongs, an array instead of
            // an object, and a width no int can hold. None may yield a partly filled rectangle.
            preferences.setString(PreferenceKeys::windowPlace, QString::fromLatin1(record));
            QCOMPARE(RememberedWindowPlace::read(preferences), std::nullopt);
        }
    }
};

QTEST_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
