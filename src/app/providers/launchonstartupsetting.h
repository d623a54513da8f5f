#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace Corvane {

class LaunchOnStartup;
class PreferencesStore;

// The user's launch-on-startup wish: kept in the preferences and carried out
// by the platform's start-up entry when the host registered one. Either may
// be missing; the wish is then kept, or only reported, as far as it can be.
class LaunchOnStartupSetting : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by AppContext")

public:
    LaunchOnStartupSetting(PreferencesStore *preferences, LaunchOnStartup *entry, QObject *parent = nullptr);

    // The stored wish; off when nothing is stored.
    bool isEnabled() const;
    // Stores the wish and adds or removes the start-up entry.
    void setEnabled(bool enabled);

private:
    PreferencesStore *m_preferences;
    LaunchOnStartup *m_entry;
};

} // namespace Corvane
