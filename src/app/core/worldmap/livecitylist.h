#pragma once

#include "corvaneappexport.h"
#include "core/network/limitedreplybody.h"

#include "worldcity.h"

#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace Corvane {

// The provider's public server locations as world-map cities. One instance
// lives for the whole process: it loads at most one list successfully and
// keeps it; a failed load leaves it empty and the next map tries again.
class CORVANE_APP_TESTS_EXPORT LiveCityList : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("One list per process, owned by the application")
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)
    Q_PROPERTY(bool available READ isAvailable NOTIFY citiesChanged)

public:
    static constexpr std::chrono::milliseconds defaultTimeout{6000};
    // Fewer cities than this look worse than the built-in map.
    static constexpr int minCities = 3;

    // apiBaseUrl ends in "/api"; the list comes from its "/locations".
    explicit LiveCityList(QUrl apiBaseUrl, QObject *parent = nullptr,
                          std::chrono::milliseconds timeout = defaultTimeout);

    // Starts a load unless one runs or a list is already known.
    Q_INVOKABLE void load();

    bool isLoading() const { return m_reply != nullptr; }
    bool isAvailable() const { return m_cities.has_value(); }
    const std::optional<QList<WorldCity>> &cities() const { return m_cities; }

    // The cities of a locations answer, at most one per whole-degree cell, in
    // the order given; nothing when the answer is unusable as a whole.
    static std::optional<QList<WorldCity>> parseLocations(const QByteArray &body);

signals:
    void citiesChanged();
    void loadingChanged();

private:
    void finish(QNetworkReply *reply);

    QUrl m_locationsUrl;
    std::chrono::milliseconds m_timeout;
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<LimitedReplyBody> m_body;
    std::optional<QList<WorldCity>> m_cities;
};

} // namespace Corvane
