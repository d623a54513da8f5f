#pragma once

#include "corvaneappexport.h"
#include "models/vpnserver.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace Corvane {

// Reads the body of GET "/vpn/servers" straight from its bytes, with the
// result parseServers() gives for the decoded document, but without building
// a QJsonDocument tree first and without a QString for what no server keeps
// (a host name behind a city and a name, the keys).
//
// The fast reader takes the common shape only. Whatever it does not read the
// same way the document reader would (text that is not valid JSON, a key
// given twice, a list or an object where a text is expected, a "servers"
// value that is not a list) it leaves to the document reader, so the two can
// never disagree.
CORVANE_APP_TESTS_EXPORT QList<VpnServer> parseServersBody(const QByteArray &body);

// The fast reader alone: nothing when the body needs the document reader.
CORVANE_APP_TESTS_EXPORT std::optional<QList<VpnServer>> readServersFast(const QByteArray &body);

} // namespace Corvane
