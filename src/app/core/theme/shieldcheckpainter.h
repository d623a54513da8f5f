#pragma once

#include "corvaneappexport.h"
#include "shownpainteditem.h"

#include <QColor>
#include <QPainterPath>
#include <QtQml/qqmlregistration.h>

namespace Corvane {

// The built-in emblem: a filled shield with a check mark stroked across it,
// drawn in a centred square whose side is the smaller of width and height.
class CORVANE_APP_TESTS_EXPORT ShieldCheckPainter : public Corvane::ShownPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor shieldColor READ shieldColor WRITE setShieldColor NOTIFY shieldColorChanged)
    Q_PROPERTY(QColor checkColor READ checkColor WRITE setCheckColor NOTIFY checkColorChanged)

public:
    // The check's stroke width as a fraction of the square's side.
    static constexpr qreal checkWidth = 0.095;

    explicit ShieldCheckPainter(QQuickItem *parent = nullptr);

    QColor shieldColor() const { return m_shieldColor; }
    void setShieldColor(const QColor &color);
    QColor checkColor() const { return m_checkColor; }
    void setCheckColor(const QColor &color);

    // Both paths in a square of side `side` with its corner at the origin.
    static QPainterPath shieldPath(qreal side);
    static QPainterPath checkPath(qreal side);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void shieldColorChanged();
    void checkColorChanged();

private:
    QColor m_shieldColor;
    QColor m_checkColor;
};

} // namespace Corvane
