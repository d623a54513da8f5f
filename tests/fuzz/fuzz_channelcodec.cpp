// The host-channel codec: bytes from the other side of the channel, then the
// argument readers the host's channels apply to what was decoded.
#include "channelcodec.h"
#include "channelvalues.h"
#include "fuzzinput.h"
#include "wireguardproviderconfiguration.h"

using namespace Corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QVariant value;
    try {
        value = ChannelCodec::decode(fuzzBytes(data, size));
    } catch (const ChannelCodec::ChannelCodecError &) {
        return 0;
    }
    // Whatever was read can be sent on, and settles after one round.
    const QByteArray once = ChannelCodec::encode(value);
    if (ChannelCodec::encode(ChannelCodec::decode(once)) != once)
        __builtin_trap();
    (void)ChannelValues::cleanText(value);
    (void)ChannelValues::listForm(value);
    (void)ChannelValues::enabledArgument(value);
    for (const QString &key : value.toMap().keys())
        (void)ChannelValues::stringArgument(value, key);
    (void)WireGuardProviderConfiguration::parse(value.toMap());
    return 0;
}
