#pragma once

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QPainter;

namespace Corvane {

class OverflowSurface;

// Three dots circling the centre of the splash emblem, each smaller and
// fainter than the one before; `progress` (0..1) is one full turn. The dots
// ride on the rim of the item, so they spill a little over its edges.
class OrbitPainter : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit OrbitPainter(QQuickItem *parent = nullptr);

    double progress() const { return m_progress; }
    void setProgress(double progress);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

signals:
    void progressChanged();
    void colorChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void paintOrbit(QPainter *painter) const;

    double m_progress = 0;
    QColor m_color = Qt::white;
    OverflowSurface *m_surface = nullptr;
};

} // namespace Corvane
