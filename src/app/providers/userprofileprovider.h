#pragma once

#include "corvaneappexport.h"
#include "core/async/singleflight.h"
#include "models/userprofile.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace Corvane {

// The signed-in user's profile as an asynchronous value: loaded on first use,
// nothing while signed out, loaded again after invalidate().
class CORVANE_APP_TESTS_EXPORT UserProfileProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by AppContext")
    Q_PROPERTY(bool loading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool hasProfile READ hasProfile NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString username READ username NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QDateTime expiresAt READ expiresAt NOTIFY changed)
    Q_PROPERTY(QDateTime createdAt READ createdAt NOTIFY changed)

public:
    // `fetch` gives the profile, or nothing while signed out; it may throw.
    using Fetch = std::function<QCoro::Task<std::optional<UserProfile>>()>;

    explicit UserProfileProvider(Fetch fetch, QObject *parent = nullptr);

    // The value, loading it first if needed. Rethrows the load's error.
    QCoro::Task<std::optional<UserProfile>> profile();
    // What is known now; starts loading when nothing is.
    std::optional<UserProfile> currentProfile();

    Q_INVOKABLE void invalidate();

    bool isLoading() const { return m_loading.isRunning(); }
    bool hasProfile();
    QString error() const { return m_error; }
    QString username();
    QString status();
    QDateTime expiresAt();
    QDateTime createdAt();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> load(quint64 generation);
    // Starts the load, or joins the one running.
    QCoro::Task<> startLoad();

    Fetch m_fetch;
    bool m_loaded = false;
    std::optional<UserProfile> m_profile;
    std::exception_ptr m_failure;
    QString m_error;
    SingleFlight<void> m_loading;
    quint64 m_generation = 0;
};

} // namespace Corvane
