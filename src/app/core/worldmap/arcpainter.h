#pragma once

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QPainter;

namespace Corvane {

class OverflowSurface;

// The splash emblem's ring: two arcs of the ellipse inscribed in the item
// that overlap a little and leave one gap; the splash screen turns the item.
// The outer half of the stroke lies outside the item, as with any centred stroke.
class ArcPainter : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(double strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY strokeWidthChanged)

public:
    static constexpr double defaultStrokeWidth = 2.5;

    explicit ArcPainter(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    double strokeWidth() const { return m_strokeWidth; }
    void setStrokeWidth(double width);

signals:
    void colorChanged();
    void strokeWidthChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void placeSurface();
    void paintArcs(QPainter *painter) const;

    QColor m_color = Qt::white;
    double m_strokeWidth = defaultStrokeWidth;
    OverflowSurface *m_surface = nullptr;
};

} // namespace Corvane
