#include "uiautomationsession.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QJsonDocument>

namespace Corvane {

namespace {

QJsonObject failure(const QString &message)
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), message}};
}

bool tokensEqual(const QByteArray &given, const QByteArray &expected)
{
    // Compare digests so the time taken says nothing about the token.
    return QCryptographicHash::hash(given, QCryptographicHash::Sha256)
        == QCryptographicHash::hash(expected, QCryptographicHash::Sha256);
}

} // namespace

UiAutomationSession::UiAutomationSession(QByteArray token, qsizetype maxLineLength, Handler handler)
    : m_token(std::move(token))
    , m_maxLineLength(maxLineLength)
    , m_handler(std::move(handler))
{}

UiAutomationSession::Output UiAutomationSession::receive(const QByteArray &bytes)
{
    Output out;
    if (m_closed)
        return out;
    m_pending.append(bytes);
    qsizetype start = 0;
    while (!m_closed) {
        const qsizetype end = m_pending.indexOf('\n', start);
        // A line (without its newline) over the limit closes the connection,
        // whether or not its end has arrived yet: its tail is never run.
        if ((end < 0 ? m_pending.size() : end) - start > m_maxLineLength) {
            m_closed = true;
            break;
        }
        if (end < 0)
            break;
        const QByteArray line = m_pending.sliced(start, end - start).trimmed();
        start = end + 1;
        if (line.isEmpty())
            continue;
        out.replies += QJsonDocument(answer(line)).toJson(QJsonDocument::Compact) + '\n';
    }
    m_pending = m_closed ? QByteArray() : m_pending.sliced(start);
    out.close = m_closed;
    return out;
}

QJsonObject UiAutomationSession::answer(const QByteArray &line)
{
    if (m_authenticated)
        return m_handler(line);
    const QJsonObject request = QJsonDocument::fromJson(line).object();
    if (request.value(QStringLiteral("cmd")).toString() != QLatin1String("hello"))
        return failure(QStringLiteral("say hello with the token first"));
    if (m_token.isEmpty() || !tokensEqual(request.value(QStringLiteral("token")).toString().toUtf8(), m_token)) {
        qWarning().noquote() << "[Inspector] a connection gave a wrong token; closing it";
        m_closed = true;
        return failure(QStringLiteral("wrong token"));
    }
    m_authenticated = true;
    return {{QStringLiteral("ok"), true}};
}

} // namespace Corvane
