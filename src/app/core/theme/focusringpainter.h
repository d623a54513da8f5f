#pragma once

#include "corvaneappexport.h"
#include "shownpainteditem.h"

#include <QColor>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

namespace Corvane {

// The two-tone focus ring: a 3.5-pixel outer ring just inside the item's edge
// and a 1.5-pixel inner ring inside that, so the ring reads on any background.
class CORVANE_APP_TESTS_EXPORT FocusRingPainter : public Corvane::ShownPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor outerColor READ outerColor WRITE setOuterColor NOTIFY outerColorChanged)
    Q_PROPERTY(QColor innerColor READ innerColor WRITE setInnerColor NOTIFY innerColorChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    static constexpr qreal outerWidth = 3.5;
    static constexpr qreal innerWidth = 1.5;
    // Each ring's centre line, inset from the item's edge.
    static constexpr qreal outerInset = 1.75;
    static constexpr qreal innerInset = 4.25;

    explicit FocusRingPainter(QQuickItem *parent = nullptr);

    QColor outerColor() const { return m_outerColor; }
    void setOuterColor(const QColor &color);
    QColor innerColor() const { return m_innerColor; }
    void setInnerColor(const QColor &color);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

    static QRectF outerRect(const QRectF &bounds);
    static QRectF innerRect(const QRectF &bounds);
    // Square corners once the radius is used up by the outer ring.
    static qreal innerRadius(qreal radius);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void outerColorChanged();
    void innerColorChanged();
    void radiusChanged();

private:
    QColor m_outerColor;
    QColor m_innerColor;
    qreal m_radius = 0;
};

} // namespace Corvane
