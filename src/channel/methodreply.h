#pragma once

#include <QString>
#include <QVariant>

namespace Corvane {

// What comes back for one call. MissingHandler is produced on the calling
// side only, when no handler is registered for the channel.
struct MethodReply
{
    enum class Kind { Success, Error, NotImplemented, MissingHandler };

    Kind kind = Kind::Success;
    QVariant value;
    QString code;
    QString message;
    QVariant details;

    static MethodReply success(const QVariant &value = {}) { return {Kind::Success, value, {}, {}, {}}; }
    static MethodReply error(const QString &code, const QString &message = {}, const QVariant &details = {})
    {
        return {Kind::Error, {}, code, message, details};
    }
    static MethodReply notImplemented() { return {Kind::NotImplemented, {}, {}, {}, {}}; }
    static MethodReply missingHandler() { return {Kind::MissingHandler, {}, {}, {}, {}}; }
};

} // namespace Corvane
