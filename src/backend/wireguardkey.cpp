#include "wireguardkey.h"

#include <QByteArray>

namespace WireGuardKey {

bool isValid(const QString &text)
{
    constexpr int KeyBytes = 32;
    constexpr int EncodedLength = 44;
    if (text.size() != EncodedLength)
        return false;
    const QByteArray encoded = text.toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    // Re-encoding must give the same text: rejects URL-safe alphabets,
    // stray characters and non-zero padding bits.
    return decoded && decoded.decoded.size() == KeyBytes && decoded.decoded.toBase64() == encoded;
}

} // namespace WireGuardKey
