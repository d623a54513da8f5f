#pragma once

#include "corvaneappexport.h"
#include "shownpainteditem.h"

#include <QColor>
#include <QPainterPath>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace Corvane {

// One line icon: SVG path data on a 24-unit grid, stroked with round caps and
// joins and scaled to fill the item. A painted item rather than a Shape: it
// is clipped by the lists it scrolls in, and the software renderer repaints
// it only when it changes instead of with everything drawn over or near it.
class CORVANE_APP_TESTS_EXPORT LineIconPainter : public Corvane::ShownPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // In grid units: it scales with the icon.
    Q_PROPERTY(qreal strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY strokeWidthChanged)
    // Drawn flipped left to right (an arrow in a right-to-left layout).
    Q_PROPERTY(bool mirrored READ mirrored WRITE setMirrored NOTIFY mirroredChanged)

public:
    static constexpr qreal gridSize = 24;

    explicit LineIconPainter(QQuickItem *parent = nullptr);

    QString path() const { return m_path; }
    void setPath(const QString &path);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal strokeWidth() const { return m_strokeWidth; }
    void setStrokeWidth(qreal width);
    bool mirrored() const { return m_mirrored; }
    void setMirrored(bool mirrored);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void pathChanged();
    void colorChanged();
    void strokeWidthChanged();
    void mirroredChanged();

private:
    QString m_path;
    QPainterPath m_shape;
    QColor m_color = Qt::black;
    qreal m_strokeWidth = 2;
    bool m_mirrored = false;
};

} // namespace Corvane
