#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace Corvane {

// Lets Enter and Select press a focused button the way Space does (the
// controls take only Space): the key is handed to the button as a Space
// press and release, so checkable buttons toggle and groups stay exclusive.
class KeyActivation : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit KeyActivation(QObject *parent = nullptr)
        : QObject(parent)
    {}

    // Whether the key is one that activates (Enter, keypad Enter, Select).
    Q_INVOKABLE static bool isActivationKey(int key);
    // Presses `item` when it is an enabled button; false otherwise.
    Q_INVOKABLE static bool activate(QQuickItem *item);
};

} // namespace Corvane
