#pragma once

#include "corvaneappexport.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

namespace Corvane {

// Failure of the secure key store (no keychain service, locked, timed out).
class CORVANE_APP_EXPORT SecureStoreException : public std::runtime_error
{
public:
    explicit SecureStoreException(const QString &message)
        : std::runtime_error(message.toStdString())
    {}
};

// The operating system's secure key store. Every operation may throw
// SecureStoreException; callers decide how to fall back.
class CORVANE_APP_EXPORT SecureStore
{
public:
    virtual ~SecureStore() = default;

    virtual QCoro::Task<std::optional<QString>> read(const QString &key) = 0;
    virtual QCoro::Task<> write(const QString &key, const QString &value) = 0;
    virtual QCoro::Task<> remove(const QString &key) = 0;
};

} // namespace Corvane
