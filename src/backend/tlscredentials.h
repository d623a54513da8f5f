#pragma once

#include <QSslConfiguration>
#include <QString>

#include <optional>

// The server side of TLS: a PEM certificate (chain) and its unencrypted
// PEM private key, EC or RSA.
namespace TlsCredentials {

std::optional<QSslConfiguration> load(const QString &certificatePath, const QString &keyPath,
                                      QString *error);

} // namespace TlsCredentials
