/*
 * Turns the window's rectangle into a JSON string in the preferences store and back. Writing
 * stores whatever it is given; the checks all happen on reading, where one bad field discards the
 * whole record.
 */
#include "rememberedwindowplace.h"

#include "core/platform/preferencekeys.h"
#include "core/platform/preferencesstore.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace Corvane {

namespace {

// Beyond any real screen: a record this large was not written by us.
constexpr int largestCoordinate = 1 << 20;

std::optional<int> coordinate(const QJsonObject &record, const char *name)
{
    const QJsonValue value = record.value(QLatin1String(name));
    // A missing key gives an undefined value, which fails this test as a string does.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The range is tested before the conversion, since casting a double that does not fit an int
    // is undefined. The negated form also rejects NaN. A fraction fails the last test: 100.5
    // becomes 100 and differs.
    if (!(number >= -largestCoordinate && number <= largestCoordinate) || number != int(number))
        return std::nullopt;
    return int(number);
}

} // namespace

std::optional<QRect> RememberedWindowPlace::read(const PreferencesStore &store)
{
    const std::optional<QString> text = store.getString(PreferenceKeys::windowPlace);
    if (!text)
        return std::nullopt;
    // Text that does not parse gives an empty object, so the four lookups below all fail.
    const QJsonObject record = QJsonDocument::fromJson(text->toUtf8()).object();
    const auto x = coordinate(record, "x");
    const auto y = coordinate(record, "y");
    const auto width = coordinate(record, "width");
    const auto height = coordinate(record, "height");
    // Negative x and y are accepted, as a screen can lie left of or above the origin; only the
    // size must be positive.
    if (!x || !y || !width || !height || *width <= 0 || *height <= 0)
        return std::nullopt;
    return QRect(*x, *y, *width, *height);
}

void RememberedWindowPlace::write(PreferencesStore &store, const QRect &place)
{
    const QJsonObject record{{QStringLiteral("x"), place.x()},
                             {QStringLiteral("y"), place.y()},
                             {QStringLiteral("width"), place.width()},
                             {QStringLiteral("height"), place.height()}};
    store.setString(PreferenceKeys::windowPlace,
                    QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
}

} // namespace Corvane
