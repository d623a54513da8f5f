#pragma once

#include "core/platform/windowmanager.h"

#include <QPointer>

class QScreen;
class QTimer;
class QWindow;

// The window service over a Qt Quick window. Prevent-close is an event filter
// that turns the close event into closeRequested(). The window is fitted to
// its screen's available area (WindowFit), once more when the window system
// has told the frame's size, and its place is reported once a move or resize
// has been still for placeSettleTime.
class QuickWindowManager : public Corvane::WindowManager
{
    Q_OBJECT

public:
    explicit QuickWindowManager(QWindow *window, QObject *parent = nullptr);

    void applyOptions(const Corvane::WindowOptions &options) override;
    void setTitle(const QString &title) override;
    void setPreventClose(bool prevent) override;
    bool isPreventClose() const override { return m_preventClose; }
    void show() override;
    void hide() override;
    void minimize() override;
    void focus() override;
    void close() override;
    bool isVisible() const override;
    bool isMinimized() const override;

    static constexpr int placeSettleTime = 500; // ms

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitTo(QScreen *screen, const std::optional<QRect> &place);
    void reportPlace();
    void flushPlace();

    QPointer<QWindow> m_window;
    bool m_preventClose = false;
    Corvane::WindowOptions m_options;
    // Fitted before the frame was known: fit again once it is.
    bool m_fitWithoutFrame = false;
    QTimer *m_placeSettle = nullptr;
};
