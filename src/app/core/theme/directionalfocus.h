#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace Corvane {

// Moves the keyboard focus with the arrow keys: from an item to the nearest
// focusable item (one that takes the focus with Tab) on that side of it.
// Candidates level with the item come before those off to one side; then the
// nearest wins. Stateless.
class DirectionalFocus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum Direction { Up, Down, Left, Right };
    Q_ENUM(Direction)

    explicit DirectionalFocus(QObject *parent = nullptr)
        : QObject(parent)
    {}

    // The item the focus would move to, or null when nothing lies that way.
    static QQuickItem *findNext(QQuickItem *from, Direction direction);
    // Moves the focus (as a keyboard move, so the focus ring shows); false
    // when nothing lies that way.
    Q_INVOKABLE static bool move(QQuickItem *from, Direction direction);
    // The direction of an arrow key code, or -1 for any other key.
    Q_INVOKABLE static int directionOfKey(int key);
};

} // namespace Corvane
