#include "userprofileprovider.h"

#include <QCoroFuture>
#include <QDebug>
#include <QPointer>

namespace Corvane {

UserProfileProvider::UserProfileProvider(Fetch fetch, QObject *parent)
    : QObject(parent)
    , m_fetch(std::move(fetch))
{}

QCoro::Task<std::optional<UserProfile>> UserProfileProvider::profile()
{
    QPointer<UserProfileProvider> self(this);
    while (!m_loaded) {
        currentProfile();
        // The load may have finished inside that call.
        if (m_loaded || !m_loading.isRunning())
            continue;
        co_await startLoad();
        if (!self)
            co_return std::nullopt;
    }
    if (m_failure)
        std::rethrow_exception(m_failure);
    // A copy: QCoro moves a returned member out of the object.
    std::optional<UserProfile> profile = m_profile;
    co_return profile;
}

std::optional<UserProfile> UserProfileProvider::currentProfile()
{
    if (!m_loaded && !m_loading.isRunning()) {
        startLoad();
        Q_EMIT changed();
    }
    return m_profile;
}

QCoro::Task<> UserProfileProvider::startLoad()
{
    return m_loading.run([this] { return load(m_generation); });
}

QCoro::Task<> UserProfileProvider::load(quint64 generation)
{
    QPointer<UserProfileProvider> self(this);
    std::optional<UserProfile> profile;
    std::exception_ptr failure;
    QString error;
    try {
        profile = co_await m_fetch();
    } catch (const std::exception &e) {
        failure = std::current_exception();
        error = QString::fromUtf8(e.what());
    }
    if (!self || generation != m_generation)
        co_return;
    m_profile = std::move(profile);
    m_failure = failure;
    m_error = error;
    m_loaded = true;
    m_loading.forget();
    Q_EMIT changed();
}

void UserProfileProvider::invalidate()
{
    ++m_generation;
    m_loaded = false;
    m_loading.forget();
    m_profile.reset();
    m_failure = nullptr;
    m_error.clear();
    Q_EMIT changed();
}

bool UserProfileProvider::hasProfile()
{
    return currentProfile().has_value();
}

QString UserProfileProvider::username()
{
    const auto profile = currentProfile();
    return profile ? profile->username : QString();
}

QString UserProfileProvider::status()
{
    const auto profile = currentProfile();
    return profile ? accountStatusName(profile->status) : QString();
}

QDateTime UserProfileProvider::expiresAt()
{
    const auto profile = currentProfile();
    return profile && profile->expiresAt ? *profile->expiresAt : QDateTime();
}

QDateTime UserProfileProvider::createdAt()
{
    const auto profile = currentProfile();
    return profile && profile->createdAt ? *profile->createdAt : QDateTime();
}

} // namespace Corvane
