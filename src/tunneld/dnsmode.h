#pragma once

#include <QString>

#include <optional>

// How the service points name lookups at a tunnel's DNS servers.
enum class DnsMode {
    Auto,     // systemd-resolved when it runs and the resolver file leads to it, else the file
    Resolved, // systemd-resolved over D-Bus
    File,     // the resolver file, replaced while connected
    Off,      // DNS is left alone
};

inline std::optional<DnsMode> dnsModeNamed(const QString &name)
{
    if (name == QLatin1String("auto"))
        return DnsMode::Auto;
    if (name == QLatin1String("resolved"))
        return DnsMode::Resolved;
    if (name == QLatin1String("file"))
        return DnsMode::File;
    if (name == QLatin1String("off"))
        return DnsMode::Off;
    return std::nullopt;
}
