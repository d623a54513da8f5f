#include "keyactivation.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace Corvane {

bool KeyActivation::isActivationKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select;
}

bool KeyActivation::activate(QQuickItem *item)
{
    if (!item || !item->isEnabled() || !item->inherits("QQuickAbstractButton"))
        return false;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(item, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(item, &release);
    return press.isAccepted();
}

} // namespace Corvane
