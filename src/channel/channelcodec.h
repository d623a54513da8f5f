#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <stdexcept>

namespace Corvane {

// The value codec of the host channels. Every argument and reply crosses the
// boundary as CBOR bytes, so each side owns what it decoded and no object is
// ever shared between the application and the host.
//
// Carried kinds: null, bool, 64-bit integer, double, string, list and
// string-keyed map. Anything else is refused with ChannelCodecError.
namespace ChannelCodec {

// Lists and maps nest at most this deep; a deeper value is refused either
// way. Messages nest a few levels, and a kilobyte of nesting a thousand deep
// would otherwise take tens of milliseconds to take apart.
inline constexpr int maxNesting = 32;

class ChannelCodecError : public std::runtime_error
{
public:
    explicit ChannelCodecError(const QString &what)
        : std::runtime_error(what.toStdString())
    {}
};

// Throws ChannelCodecError for a value (or nested value) of another kind.
QByteArray encode(const QVariant &value);
// Throws ChannelCodecError for bytes that are not a value this codec writes.
QVariant decode(const QByteArray &bytes);
// encode() followed by decode(): a deep, independent copy.
QVariant copy(const QVariant &value);

} // namespace ChannelCodec

} // namespace Corvane
