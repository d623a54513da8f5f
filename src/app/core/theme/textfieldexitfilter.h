#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace Corvane {

// Lets the arrow keys leave a text field: Up and Down move the focus to the
// control above or below, Right does so when the caret is at the end with
// nothing selected. Everything else, and a move with nowhere to go, is left to
// the field. Takes no focus itself (see DpadTextFieldExit.qml).
class TextFieldExitFilter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged)

public:
    explicit TextFieldExitFilter(QObject *parent = nullptr);

    QQuickItem *target() const { return m_target; }
    void setTarget(QQuickItem *target);

Q_SIGNALS:
    void targetChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool caretAtEnd() const;

    QPointer<QQuickItem> m_target;
};

} // namespace Corvane
