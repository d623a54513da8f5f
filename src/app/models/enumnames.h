#pragma once

#include <QMetaEnum>
#include <QString>

#include <optional>

namespace Corvane {

// Stored form of an enumeration registered with Q_ENUM/Q_ENUM_NS: the name
// of the value, exactly as declared.
namespace EnumNames {

template<typename E>
QString name(E value)
{
    return QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(static_cast<int>(value)));
}

// Exact, case-sensitive match against the declared names.
template<typename E>
std::optional<E> fromName(const QString &name)
{
    const QMetaEnum meta = QMetaEnum::fromType<E>();
    for (int i = 0; i < meta.keyCount(); ++i) {
        if (name == QLatin1String(meta.key(i)))
            return static_cast<E>(meta.value(i));
    }
    return std::nullopt;
}

} // namespace EnumNames

} // namespace Corvane
