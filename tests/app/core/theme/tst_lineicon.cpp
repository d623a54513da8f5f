// Line icons: reading SVG path data, and painting it on the icon grid.
#include "lineiconpainter.h"
#include "svgpathdata.h"

#include <QImage>
#include <QPainter>
#include <QTest>

using namespace Corvane;

Q_DECLARE_METATYPE(QPainterPath)

namespace {

bool near(const QRectF &a, const QRectF &b, qreal tolerance = 0.05)
{
    return std::abs(a.left() - b.left()) <= tolerance && std::abs(a.top() - b.top()) <= tolerance
        && std::abs(a.right() - b.right()) <= tolerance && std::abs(a.bottom() - b.bottom()) <= tolerance;
}

QString describe(const QRectF &rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

} // namespace

class TestLineIcon : public QObject
{
    Q_OBJECT

private slots:
    void parsesPathData_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QRectF>("bounds");

        QTest::newRow("lines") << "M 6 6 L 18 18 M 18 6 L 6 18" << QRectF(6, 6, 12, 12);
        QTest::newRow("relative, across and down") << "m 4 4 l 16 0 v 16 h -16 z" << QRectF(4, 4, 16, 16);
        QTest::newRow("pairs after a move are lines") << "M 0 0 10 0 10 10" << QRectF(0, 0, 10, 10);
        QTest::newRow("numbers run together") << "M1-2L3.5.5" << QRectF(1, -2, 2.5, 2.5);
        QTest::newRow("full circle in two arcs")
            << "M 21 12 A 9 9 0 1 1 3 12 A 9 9 0 1 1 21 12" << QRectF(3, 3, 18, 18);
        // y points down: sweeping clockwise from the left goes over the top.
        QTest::newRow("arc sweeping clockwise") << "M 3 12 A 9 9 0 0 1 21 12" << QRectF(3, 3, 18, 9);
        QTest::newRow("arc sweeping anticlockwise") << "M 3 12 A 9 9 0 0 0 21 12" << QRectF(3, 12, 18, 9);
        QTest::newRow("arc flags run into the point") << "M3 12A9 9 0 0121 12" << QRectF(3, 3, 18, 9);
        QTest::newRow("large arc of a small circle") << "M 12 3 A 5 5 0 1 1 12 13" << QRectF(12, 3, 5, 10);
        QTest::newRow("radius too small grows to reach") << "M 0 0 A 1 1 0 0 1 10 0" << QRectF(0, -5, 10, 5);
        QTest::newRow("zero radius is a line") << "M 0 0 A 0 4 0 0 1 10 10" << QRectF(0, 0, 10, 10);
        QTest::newRow("turned ellipse") << "M 0 0 A 10 5 90 0 1 0 20" << QRectF(0, 0, 5, 20);
        QTest::newRow("curve") << "M 2.5 12 C 5 6.5 19 6.5 21.5 12" << QRectF(2.5, 7.875, 19, 4.125);
    }

    void parsesPathData()
    {
        QFETCH(QString, data);
        QFETCH(QRectF, bounds);
        const std::optional<QPainterPath> path = SvgPathData::parse(data);
        QVERIFY(path);
        const QRectF found = path->boundingRect();
        QVERIFY2(near(found, bounds), qPrintable(describe(found)));
    }

    void refusesWhatIsNotPathData_data()
    {
        QTest::addColumn<QString>("data");
        QTest::newRow("unknown command") << "M 1 2 X 3 4";
        QTest::newRow("numbers first") << "1 2 L 3 4";
        QTest::newRow("point cut short") << "M 1";
        QTest::newRow("odd number of coordinates") << "M 0 0 L 1 2 3";
        QTest::newRow("numbers after a close") << "M 0 0 L 1 1 Z 3";
        QTest::newRow("arc flag not 0 or 1") << "M 0 0 A 5 5 0 2 1 10 0";
        QTest::newRow("number out of range") << "M 1e999 2";
        QTest::newRow("stray character") << "M 0 0 # L 1 1";
    }

    void refusesWhatIsNotPathData()
    {
        QFETCH(QString, data);
        QVERIFY(!SvgPathData::parse(data));
    }

    void closeReturnsToTheStart()
    {
        const auto path = SvgPathData::parse(u"M 4 4 L 20 4 L 20 10 Z l 0 6");
        QVERIFY(path);
        QCOMPARE(path->currentPosition(), QPointF(4, 10));
        QVERIFY(SvgPathData::parse(u"")->isEmpty());
    }

    // The chevron's point is at 16,12 on the grid, and at 8,12 mirrored; the
    // grid scales with the item.
    void paintsOnTheGrid_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("mirrored");
        QTest::addColumn<QPoint>("inked");
        QTest::addColumn<QPoint>("blank");
        QTest::newRow("24") << 24 << false << QPoint(15, 12) << QPoint(8, 12);
        QTest::newRow("24 mirrored") << 24 << true << QPoint(8, 12) << QPoint(15, 12);
        QTest::newRow("48") << 48 << false << QPoint(31, 24) << QPoint(16, 24);
    }

    void paintsOnTheGrid()
    {
        QFETCH(int, size);
        QFETCH(bool, mirrored);
        QFETCH(QPoint, inked);
        QFETCH(QPoint, blank);
        LineIconPainter icon;
        icon.setSize(QSizeF(size, size));
        icon.setPath(QStringLiteral("M 9 5 L 16 12 L 9 19"));
        icon.setColor(Qt::red);
        icon.setMirrored(mirrored);
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        icon.paint(&painter);
        painter.end();
        QVERIFY2(image.pixelColor(inked).alpha() > 128, qPrintable(QString::number(image.pixelColor(inked).alpha())));
        QCOMPARE(image.pixelColor(blank).alpha(), 0);
        QVERIFY(image.pixelColor(inked).red() > 200 && image.pixelColor(inked).green() == 0);
    }
};

QTEST_MAIN(TestLineIcon)
#include "tst_lineicon.moc"
