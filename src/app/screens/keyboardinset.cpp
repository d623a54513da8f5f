#include "keyboardinset.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QRectF>

namespace Corvane {

KeyboardInset::KeyboardInset(QObject *parent)
    : QObject(parent)
{
    QInputMethod *input = QGuiApplication::inputMethod();
    connect(input, &QInputMethod::visibleChanged, this, &KeyboardInset::update);
    connect(input, &QInputMethod::keyboardRectangleChanged, this, &KeyboardInset::update);
    update();
}

void KeyboardInset::update()
{
    const QInputMethod *input = QGuiApplication::inputMethod();
    const qreal height = input->isVisible() ? input->keyboardRectangle().height() : 0;
    if (qFuzzyCompare(height + 1, m_height + 1))
        return;
    m_height = height;
    Q_EMIT heightChanged();
}

} // namespace Corvane
