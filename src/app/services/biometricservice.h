#pragma once

#include "corvaneappexport.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace Corvane {

class LocalAuthenticator;
class PreferencesStore;

// The biometric lock: availability, the stored preference and the
// authentication itself. Errors are logged and read as false.
class CORVANE_APP_TESTS_EXPORT BiometricService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by AppContext")

public:
    // `authenticator` may be null: then nothing is available.
    BiometricService(LocalAuthenticator *authenticator, PreferencesStore *preferences, QObject *parent = nullptr);

    QCoro::Task<bool> isAvailable() const;
    bool isEnabled() const;
    void setEnabled(bool enabled);
    // `reason` is the text the system shows in its prompt.
    QCoro::Task<bool> authenticate(QString reason) const;

private:
    LocalAuthenticator *m_authenticator;
    PreferencesStore *m_preferences;
};

} // namespace Corvane
