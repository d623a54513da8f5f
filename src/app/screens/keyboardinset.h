#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace Corvane {

// How much of the window's bottom an on-screen keyboard covers right now: its
// height while it is open, else 0 (always 0 on a desktop without one).
class KeyboardInset : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal height READ height NOTIFY heightChanged)

public:
    explicit KeyboardInset(QObject *parent = nullptr);

    qreal height() const { return m_height; }

Q_SIGNALS:
    void heightChanged();

private:
    void update();

    qreal m_height = 0;
};

} // namespace Corvane
