#pragma once

#include "corvaneappexport.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QObject;

namespace Corvane {

// Asks the public-IP echo service which address the internet sees. One
// lookup is bounded by its limit and aborted when the limit runs out.
class CORVANE_APP_TESTS_EXPORT PublicAddressLookup
{
public:
    // `echoUrl` answers "?format=json" with {"ip": …}.
    PublicAddressLookup(QUrl echoUrl, std::chrono::milliseconds limit, QObject *parent);

    // The address; none for an answer without one. Throws TaskTimeoutError
    // when the limit ran out and std::runtime_error when the request failed.
    QCoro::Task<std::optional<QString>> lookup();

    // Through a tunnel, the first address that differs from `realIp`: tries
    // `tries` times, `pause` apart, after `firstDelay`, while `wanted` holds.
    QCoro::Task<std::optional<QString>> findTunnelAddress(QString realIp, std::chrono::milliseconds firstDelay,
                                                          std::chrono::milliseconds pause, int tries,
                                                          std::function<bool()> wanted);

private:
    QUrl m_echoUrl;
    std::chrono::milliseconds m_limit;
    QNetworkAccessManager *m_network;
};

} // namespace Corvane
