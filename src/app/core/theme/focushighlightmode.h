#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace Corvane {

// Whether focus rings are shown: after a key press the user moves with the
// keyboard (rings on); a mouse, touch or pen press switches them off again.
// On a television they are always on.
class FocusHighlightMode : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by AppContext")
    Q_PROPERTY(bool keyboard READ keyboard NOTIFY keyboardChanged)
    Q_PROPERTY(bool alwaysShow READ alwaysShow WRITE setAlwaysShow NOTIFY alwaysShowChanged)

public:
    // Watches the input events of the whole application.
    explicit FocusHighlightMode(QObject *parent = nullptr);

    bool keyboard() const { return m_alwaysShow || m_keyboard; }
    bool alwaysShow() const { return m_alwaysShow; }
    void setAlwaysShow(bool always);

Q_SIGNALS:
    void keyboardChanged();
    void alwaysShowChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setKeyboard(bool keyboard);

    bool m_keyboard = false;
    bool m_alwaysShow = false;
};

} // namespace Corvane
