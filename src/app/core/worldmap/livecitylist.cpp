#include "livecitylist.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QTimer>

#include <cmath>

namespace Corvane {

namespace {

// The whole-degree cell of a coordinate pair, halves rounded away from zero.
QString cellKey(double lat, double lon)
{
    // Adding 0 turns a rounded -0 into 0, so -0.3 and 0.3 share a cell.
    const auto whole = [](double value) { return QString::number(std::round(value) + 0.0, 'f', 0); };
    return whole(lat) + QLatin1Char(',') + whole(lon);
}

} // namespace

LiveCityList::LiveCityList(QUrl apiBaseUrl, QObject *parent, std::chrono::milliseconds timeout)
    : QObject(parent)
    , m_locationsUrl(apiBaseUrl.toString() + QStringLiteral("/locations"))
    , m_timeout(timeout)
{}

void LiveCityList::load()
{
    if (isLoading() || isAvailable())
        return;
    if (!m_network)
        m_network = new QNetworkAccessManager(this);

    QNetworkRequest request(m_locationsUrl);
    request.setRawHeader("Accept", "application/json");
    QNetworkReply *reply = m_network->get(request);
    m_reply = reply;
    m_body = std::make_unique<LimitedReplyBody>(reply, AnswerLimits::locations);

    // Abort after the time limit; finished() then reports the cancellation.
    auto *limit = new QTimer(reply);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, reply, &QNetworkReply::abort);
    limit->start(m_timeout);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
    emit loadingChanged();
}

void LiveCityList::finish(QNetworkReply *reply)
{
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    std::optional<QList<WorldCity>> cities;
    const std::unique_ptr<LimitedReplyBody> body = std::move(m_body);
    if (body && body->exceeded())
        qDebug() << "[WorldMap] locations not loaded: the answer is too long";
    else if (status != 200 || reply->error() != QNetworkReply::NoError)
        qDebug() << "[WorldMap] locations not loaded: HTTP status" << status << reply->errorString();
    else if (!(cities = parseLocations(body ? body->take() : reply->readAll())))
        qDebug() << "[WorldMap] locations not loaded: unusable answer";

    m_reply = nullptr;
    if (cities && cities->size() >= minCities) {
        m_cities = std::move(cities);
        emit citiesChanged();
    }
    emit loadingChanged();
}

std::optional<QList<WorldCity>> LiveCityList::parseLocations(const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue locations = document.object().value(QLatin1String("locations"));
    if (!locations.isArray())
        return std::nullopt;

    QList<WorldCity> cities;
    QSet<QString> seen;
    for (const QJsonValue &element : locations.toArray()) {
        if (!element.isObject())
            continue;
        const QJsonObject location = element.toObject();
        const QJsonValue lat = location.value(QLatin1String("lat"));
        const QJsonValue lon = location.value(QLatin1String("lon"));
        if (lat.isUndefined() || lat.isNull() || lon.isUndefined() || lon.isNull())
            continue;
        // A coordinate of another type means the answer is not what we think it is.
        if (!lat.isDouble() || !lon.isDouble())
            return std::nullopt;
        const WorldCity city{lat.toDouble(), lon.toDouble()};
        const QString key = cellKey(city.lat, city.lon);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        cities.append(city);
    }
    return cities;
}

} // namespace Corvane
