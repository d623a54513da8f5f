#pragma once

#include <QSslConfiguration>
#include <QString>

#include "result.h"

// The server side of TLS: a PEM certificate (chain) and its unencrypted
// PEM private key, EC or RSA.
namespace TlsCredentials {

Result<QSslConfiguration> load(const QString &certificatePath, const QString &keyPath);

} // namespace TlsCredentials
