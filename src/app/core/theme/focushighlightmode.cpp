#include "focushighlightmode.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

namespace Corvane {

FocusHighlightMode::FocusHighlightMode(QObject *parent)
    : QObject(parent)
{
    if (qApp)
        qApp->installEventFilter(this);
}

void FocusHighlightMode::setAlwaysShow(bool always)
{
    if (always == m_alwaysShow)
        return;
    const bool before = keyboard();
    m_alwaysShow = always;
    Q_EMIT alwaysShowChanged();
    if (keyboard() != before)
        Q_EMIT keyboardChanged();
}

bool FocusHighlightMode::eventFilter(QObject *watched, QEvent *event)
{
    // Every input event reaches the window first; items see copies of it.
    if (watched->isWindowType()) {
        switch (event->type()) {
        case QEvent::KeyPress:
            setKeyboard(true);
            break;
        case QEvent::MouseButtonPress:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            setKeyboard(false);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void FocusHighlightMode::setKeyboard(bool keyboard)
{
    if (keyboard == m_keyboard)
        return;
    const bool before = this->keyboard();
    m_keyboard = keyboard;
    if (this->keyboard() != before)
        Q_EMIT keyboardChanged();
}

} // namespace Corvane
