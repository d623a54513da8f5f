#pragma once

#include <QString>

#include <stdexcept>

namespace Corvane {

// Why an update could not be started. Opening the download page is the only
// way to start one on the desktop.
enum class UpdateFailure { launch };

class UpdateException : public std::runtime_error
{
public:
    UpdateException(UpdateFailure kind, const QString &detail)
        : std::runtime_error(QStringLiteral("UpdateException(launch, %1)").arg(detail).toStdString())
        , m_kind(kind)
        , m_detail(detail)
    {}

    UpdateFailure kind() const { return m_kind; }
    QString detail() const { return m_detail; }

private:
    UpdateFailure m_kind;
    QString m_detail;
};

} // namespace Corvane
