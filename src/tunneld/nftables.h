#pragma once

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

    // Runs {"nftables": commands}; empty on success, else nft's error text.
    QString run(const QJsonArray &commands);
    // Lists one table as JSON ({"nftables":[...]}); empty when it is not there.
    QByteArray listTable(const QString &family, const QString &name);

private:
    QString runText(const QByteArray &text);

    nft_ctx *m_context = nullptr;
};
