#include "nftables.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <nftables/libnftables.h>

Nftables::Nftables()
    : m_context(nft_ctx_new(NFT_CTX_DEFAULT))
{
    if (!m_context)
        return;
    // JSON output also makes libnftables read its input as JSON.
    nft_ctx_output_set_flags(m_context, NFT_CTX_OUTPUT_JSON);
    nft_ctx_buffer_output(m_context);
    nft_ctx_buffer_error(m_context);
}

Nftables::~Nftables()
{
    if (m_context)
        nft_ctx_free(m_context);
}

Result<> Nftables::run(const QJsonArray &commands)
{
    const QJsonObject root{{QStringLiteral("nftables"), commands}};
    return runText(QJsonDocument(root).toJson(QJsonDocument::Compact));
}

QByteArray Nftables::listTable(const QString &family, const QString &name)
{
    const QJsonArray commands{
        QJsonObject{{QStringLiteral("list"),
                     QJsonObject{{QStringLiteral("table"),
                                  QJsonObject{{QStringLiteral("family"), family}, {QStringLiteral("name"), name}}}}}}};
    if (!run(commands))
        return {};
    return QByteArray(nft_ctx_get_output_buffer(m_context));
}

Result<> Nftables::runText(const QByteArray &text)
{
    if (!m_context)
        return Failed(QStringLiteral("libnftables could not be set up"));
    const int result = nft_run_cmd_from_buffer(m_context, text.constData());
    const QString error = QString::fromUtf8(nft_ctx_get_error_buffer(m_context)).trimmed();
    if (result == 0)
        return {};
    return Failed(error.isEmpty() ? QStringLiteral("nftables refused the change") : error.left(500));
}
