#pragma once

#include <QObject>

// Whether the desktop asks for a dark colour scheme. Qt reports the scheme
// itself from 6.5 on; before that the platform theme's window colour tells it
// (GTK, KDE and macOS hand a dark palette to dark desktops).
class SystemColorScheme : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool dark READ isDark NOTIFY darkChanged)

public:
    explicit SystemColorScheme(QObject *parent = nullptr);

    bool isDark() const { return m_dark; }

Q_SIGNALS:
    void darkChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update();

    bool m_dark = false;
};
