#pragma once

#include "corvaneappexport.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace Corvane {

// How a notifier's operations stand: idle at first, busy while one runs,
// failed with the message of the one that failed. The notifier publishes it
// (state, busy, error) and signals a change whenever set() says so.
class CORVANE_APP_TESTS_EXPORT OperationState
{
    Q_GADGET
    // Known to QML as the type of the notifiers' `state`.
    QML_ANONYMOUS

public:
    enum class State { idle, busy, failed };
    Q_ENUM(State)

    State state() const { return m_state; }
    bool isBusy() const { return m_state == State::busy; }
    const QString &error() const { return m_error; }

    // False when it stood so already: nothing to signal.
    bool set(State state, const QString &error = {})
    {
        if (state == m_state && error == m_error)
            return false;
        m_state = state;
        m_error = error;
        return true;
    }

private:
    State m_state = State::idle;
    QString m_error;
};

} // namespace Corvane
