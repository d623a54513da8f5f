#pragma once

#include "core/theme/shownpainteditem.h"

#include <QColor>

// One city of the world map: a ring that grows and fades with the pulse
// over a halo and a core. Covers only its own neighbourhood, so a pulse
// repaints a few thousand pixels.
class CityMarker : public ShownPaintedItem
{
    Q_OBJECT

public:
    explicit CityMarker(QQuickItem *parent = nullptr);

    // The marker's centre and the land mask's pitch it is sized by.
    void place(QPointF centre, double pitch);
    void setAccent(const QColor &accent);
    // 0..1: the ring's growth. Drawn in steps of about a pixel of the
    // ring's radius: a smaller change would not show, and every change is
    // a repaint of the marker.
    void setPulse(double pulse);
    double drawnPulse() const { return m_pulse; }

    void paint(QPainter *painter) override;

    // How far the drawing reaches from the centre, for a given pitch.
    static double reach(double pitch);

private:
    QColor m_accent;
    double m_pitch = 0;
    double m_pulse = 0;
    QPointF m_centre; // in the item, off whole pixels as the city lies
};
