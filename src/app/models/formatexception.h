#pragma once

#include <QString>

#include <stdexcept>

namespace Corvane {

// A JSON body that does not have the shape a reader requires.
class FormatException : public std::runtime_error
{
public:
    explicit FormatException(const QString &message)
        : std::runtime_error(message.toStdString())
    {}

    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace Corvane
