#pragma once

#include "corvaneappexport.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>

namespace Corvane {

class UpdatePrompt;
class UpdateService;

// Checks for an update at start (ignoring the six-hour limit) and whenever
// the application returns to the foreground, and offers one that is found
// once the splash screen has been left.
class CORVANE_APP_TESTS_EXPORT UpdateWatcher : public QObject
{
    Q_OBJECT

public:
    struct Timing
    {
        // Waiting for a screen to show the offer on: about 20 s in all.
        int screenAttempts = 100;
        std::chrono::milliseconds screenInterval{200};
    };

    // Whether a screen the offer may cover is showing (the splash has been
    // left); asked while an offer waits for one.
    using ScreenShown = std::function<bool()>;

    UpdateWatcher(UpdateService *service, UpdatePrompt *prompt, ScreenShown screenShown, QObject *parent = nullptr);
    UpdateWatcher(UpdateService *service, UpdatePrompt *prompt, ScreenShown screenShown, Timing timing,
                  QObject *parent = nullptr);

    // The first check; call once the first frame is drawn.
    void start();
    // The application came back to the foreground.
    void resume();
    bool isBusy() const { return m_busy; }

Q_SIGNALS:
    // A check of the watcher's own has ended (whatever it found).
    void checkFinished();

private:
    QCoro::Task<> checkRoutine();
    QCoro::Task<bool> waitForScreen();

    QPointer<UpdateService> m_service;
    QPointer<UpdatePrompt> m_prompt;
    ScreenShown m_screenShown;
    Timing m_timing;
    bool m_busy = false;
    bool m_started = false;
};

} // namespace Corvane
