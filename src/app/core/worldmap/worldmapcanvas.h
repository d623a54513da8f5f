#pragma once

#include "corvaneappexport.h"
#include "livecitylist.h"
#include "worldcity.h"

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace Corvane {

class CityLayer;
class LandLayer;

// The animated world map behind the sign-in form: land dots on a dark radial
// backdrop (LandLayer, painted once per size) and glowing cities with comets
// on arcs between them (CityLayer, painted per clock tick). Shows the live
// server locations when they are known, the built-in cities otherwise.
// The clock ticks at the pace the motion needs, not at the display's rate,
// and stands still while nobody can see the map: item hidden (a page over
// it), window hidden, minimised or covered.
class CORVANE_APP_TESTS_EXPORT WorldMapCanvas : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor accent READ accent WRITE setAccent NOTIFY accentChanged)
    Q_PROPERTY(Corvane::LiveCityList *liveCities READ liveCities WRITE setLiveCities NOTIFY liveCitiesChanged)
    Q_PROPERTY(bool reducedMotion READ reducedMotion WRITE setReducedMotion NOTIFY reducedMotionChanged)
    Q_PROPERTY(double clock READ clock NOTIFY clockChanged)
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)
    // Milliseconds of one turn of the clock.
    Q_PROPERTY(int clockPeriodMs READ clockPeriod CONSTANT)
    Q_PROPERTY(int cityCount READ cityCount NOTIFY citiesChanged)

public:
    static constexpr int clockPeriodMs = 9000;
    // The fastest comet crosses some 900 pixels in under six seconds, most
    // take a third of that: at this pace a comet moves about the gap between
    // its dots a tick, the pulses a pixel. Every tick is a whole frame (the
    // OpenGL renderer redraws the full window), so the pace is the cost.
    static constexpr int ticksPerSecond = 12;
    // The still picture shown when the desktop asks for less motion.
    static constexpr double stillClock = 0.35;
    // The dark palette's accent for the default brand colour.
    static constexpr QRgb defaultAccent = 0xFF4F81EF;

    explicit WorldMapCanvas(QQuickItem *parent = nullptr);
    ~WorldMapCanvas() override;

    static int clockPeriod() { return clockPeriodMs; }

    QColor accent() const { return m_accent; }
    void setAccent(const QColor &accent);
    LiveCityList *liveCities() const { return m_liveCities; }
    void setLiveCities(LiveCityList *list);
    bool reducedMotion() const { return m_reducedMotion; }
    void setReducedMotion(bool reduced);
    double clock() const { return m_clock; }
    bool isRunning() const;

    const QList<WorldCity> &cities() const { return m_cities; }
    const QList<WorldRoute> &routes() const { return m_routes; }
    int cityCount() const { return int(m_cities.size()); }

    LandLayer *landLayer() const { return m_land; }
    CityLayer *cityLayer() const { return m_cityLayer; }

signals:
    void accentChanged();
    void liveCitiesChanged();
    void reducedMotionChanged();
    void clockChanged();
    void runningChanged();
    void citiesChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setClock(double clock);
    void tick();
    bool isSeen() const;
    void watchWindow(QQuickWindow *window);
    void updateMotion();
    void updateCities();

    QColor m_accent = QColor::fromRgba(defaultAccent);
    QPointer<LiveCityList> m_liveCities;
    QMetaObject::Connection m_liveConnection;
    bool m_reducedMotion = false;
    double m_clock = 0;
    QTimer m_ticker;
    QElapsedTimer m_sinceStart; // since the clock last started, at m_startClock
    double m_startClock = 0;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_visibilityConnection;
    QList<WorldCity> m_cities;
    QList<WorldRoute> m_routes;
    bool m_citiesSet = false;
    bool m_showingLive = false;
    LandLayer *m_land = nullptr;
    CityLayer *m_cityLayer = nullptr;
};

} // namespace Corvane
