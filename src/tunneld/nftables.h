#pragma once

#include "result.h"

#include <QJsonArray>
#include <QString>

struct nft_ctx;

// One libnftables context speaking the JSON form. Each run is one netlink
// batch: the kernel applies all of its commands or none of them.
class Nftables
{
public:
    Nftables();
    ~Nftables();
    Nftables(const Nftables &) = delete;
    Nftables &operator=(const Nftables &) = delete;

    // Runs {"nftables": commands}; fails with nft's error text.
    Result<> run(const QJsonArray &commands);
    // Lists one table as JSON ({"nftables":[...]}); empty when it is not there.
    QByteArray listTable(const QString &family, const QString &name);

private:
    Result<> runText(const QByteArray &text);

    nft_ctx *m_context = nullptr;
};
