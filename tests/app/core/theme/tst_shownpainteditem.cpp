// Painted items hold a pixmap only while shown: hidden ones are not painted,
// and hiding one drops what it painted.
#include "lineiconpainter.h"

#include <QImage>
#include <QQuickWindow>
#include <QTest>

using namespace Corvane;

namespace {

class CountingIcon : public LineIconPainter
{
public:
    using LineIconPainter::LineIconPainter;

    void paint(QPainter *painter) override
    {
        ++paints;
        LineIconPainter::paint(painter);
    }

    int paints = 0;
};

// The chevron's point, inked when the icon is drawn.
constexpr QPoint inked(15, 12);

} // namespace

class TestShownPaintedItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void paintsOnlyWhileShown()
    {
        QQuickWindow window;
        window.resize(48, 48);
        window.setColor(Qt::black);
        auto *group = new QQuickItem(window.contentItem());
        auto *icon = new CountingIcon(group);
        icon->setSize(QSizeF(24, 24));
        icon->setPath(QStringLiteral("M 9 5 L 16 12 L 9 19"));
        icon->setColor(Qt::red);
        icon->setVisible(false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QImage frame = window.grabWindow();
        QCOMPARE(icon->paints, 0);
        QCOMPARE(frame.pixelColor(inked), QColor(Qt::black));

        icon->setVisible(true);
        frame = window.grabWindow();
        QCOMPARE(icon->paints, 1);
        QVERIFY(frame.pixelColor(inked).red() > 200);

        // Hidden by its parent: a change is not painted until it shows again.
        group->setVisible(false);
        icon->setColor(Qt::blue);
        frame = window.grabWindow();
        QCOMPARE(icon->paints, 1);
        QCOMPARE(frame.pixelColor(inked), QColor(Qt::black));

        group->setVisible(true);
        frame = window.grabWindow();
        QCOMPARE(icon->paints, 2);
        QVERIFY(frame.pixelColor(inked).blue() > 200);

        // Hiding dropped the pixmap, so showing again paints afresh even
        // though nothing changed.
        icon->setVisible(false);
        window.grabWindow();
        icon->setVisible(true);
        frame = window.grabWindow();
        QCOMPARE(icon->paints, 3);
        QVERIFY(frame.pixelColor(inked).blue() > 200);
    }
};

QTEST_MAIN(TestShownPaintedItem)
#include "tst_shownpainteditem.moc"
