#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace Corvane {

// The platform's on-screen keyboard (television, tablet): whether it is open,
// and asking for it to open or close. Desktops have none; it stays closed.
class OnScreenKeyboard : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool visible READ isVisible NOTIFY visibleChanged)

public:
    explicit OnScreenKeyboard(QObject *parent = nullptr);

    bool isVisible() const;
    Q_INVOKABLE void show();
    Q_INVOKABLE void hide();

Q_SIGNALS:
    void visibleChanged();
};

} // namespace Corvane
