#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace Corvane {

// One call on a host channel: a method name (compared exactly) and its
// arguments, null or a string-keyed map.
struct MethodCall
{
    QString method;
    QVariant arguments;

    QVariantMap argumentMap() const { return arguments.toMap(); }
    bool hasArgument(const QString &key) const
    {
        return arguments.typeId() == QMetaType::QVariantMap && arguments.toMap().contains(key);
    }
    QVariant argument(const QString &key) const { return arguments.toMap().value(key); }
};

} // namespace Corvane
