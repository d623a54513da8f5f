#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

class QQmlEngine;

namespace Corvane {

class Router;

// Gives back what the pages the user has left were holding, once the
// navigation has settled: the engine's compiled types that no live object
// uses any more (the splash, the sign-in form and its world map after
// signing in) and the heap pages that freeing their objects left unused.
// Runs a quiet moment after the last navigation, so page transitions and
// the splash's fade are over and nothing is in the middle of loading.
class SettledMemoryRelease : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultQuietTime{2500};

    SettledMemoryRelease(Router *router, QQmlEngine *engine, std::chrono::milliseconds quietTime = defaultQuietTime,
                         QObject *parent = nullptr);

    // How many times memory was given back so far.
    int releases() const { return m_releases; }

Q_SIGNALS:
    void released();

private:
    void release();

    QPointer<QQmlEngine> m_engine;
    QTimer m_quiet;
    int m_releases = 0;
};

} // namespace Corvane
