#include "textfieldexitfilter.h"

#include "directionalfocus.h"

#include <QKeyEvent>

namespace Corvane {

TextFieldExitFilter::TextFieldExitFilter(QObject *parent)
    : QObject(parent)
{}

void TextFieldExitFilter::setTarget(QQuickItem *target)
{
    if (target == m_target)
        return;
    if (m_target)
        m_target->removeEventFilter(this);
    m_target = target;
    if (m_target)
        m_target->installEventFilter(this);
    Q_EMIT targetChanged();
}

bool TextFieldExitFilter::eventFilter(QObject *watched, QEvent *event)
{
    // Key down and repeat only; releases go to the field.
    if (watched != m_target || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    switch (key->key()) {
    case Qt::Key_Down:
        return DirectionalFocus::move(m_target, DirectionalFocus::Down);
    case Qt::Key_Up:
        return DirectionalFocus::move(m_target, DirectionalFocus::Up);
    case Qt::Key_Right:
        return caretAtEnd() && DirectionalFocus::move(m_target, DirectionalFocus::Right);
    default:
        return false;
    }
}

bool TextFieldExitFilter::caretAtEnd() const
{
    const int selectionStart = m_target->property("selectionStart").toInt();
    const int selectionEnd = m_target->property("selectionEnd").toInt();
    const int cursor = m_target->property("cursorPosition").toInt();
    const int length = m_target->property("length").toInt();
    return selectionStart == selectionEnd && cursor >= length;
}

} // namespace Corvane
