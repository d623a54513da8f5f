#include "connectionguard.h"

#include <QDebug>
#include <QTcpSocket>

#include <algorithm>
#include <cctype>

namespace {

constexpr QByteArrayView headerEnd("\r\n\r\n");
constexpr int lingerMs = 2000;
constexpr qint64 maxDrainedBytes = 16 * 1024 * 1024;

// The value of a header in a raw header block, case-insensitively by name.
QByteArray headerValue(QByteArrayView headers, QByteArrayView name)
{
    qsizetype lineStart = headers.indexOf("\r\n");
    while (lineStart >= 0 && lineStart < headers.size()) {
        lineStart += 2;
        qsizetype lineEnd = headers.indexOf("\r\n", lineStart);
        if (lineEnd < 0)
            lineEnd = headers.size();
        const QByteArrayView line = headers.sliced(lineStart, lineEnd - lineStart);
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.first(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.sliced(colon + 1).trimmed().toByteArray();
        lineStart = lineEnd;
    }
    return {};
}

// What the chunk framing of a body seen so far says: fine (complete or
// still arriving), broken, or longer than `maxBody` in total.
enum class Framing { fine, broken, tooLong };

Framing chunkFraming(QByteArrayView body, qsizetype maxBody)
{
    // A size line: hexadecimal digits, then an optional extension after ";".
    constexpr qsizetype maxSizeLine = 256;
    constexpr qsizetype maxSizeDigits = 15;
    const QByteArrayView crlf("\r\n");
    qsizetype at = 0;
    qint64 total = 0;
    while (at < body.size()) {
        const qsizetype lineEnd = body.indexOf(crlf, at);
        QByteArrayView line = body.sliced(at, (lineEnd < 0 ? body.size() : lineEnd) - at);
        if (lineEnd < 0 && line.endsWith('\r'))
            line.chop(1); // its line feed is on its way
        const qsizetype extension = line.indexOf(';');
        const QByteArrayView digits = extension < 0 ? line : line.first(extension);
        const bool hexOnly = std::all_of(digits.begin(), digits.end(),
                                         [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
        if (!hexOnly || line.contains('\n') || line.contains('\r') || line.size() > maxSizeLine)
            return Framing::broken;
        if (lineEnd < 0)
            return Framing::fine; // the size line is still arriving
        if (digits.isEmpty())
            return Framing::broken;
        if (digits.size() > maxSizeDigits)
            return Framing::tooLong;
        const qint64 size = digits.toLongLong(nullptr, 16);
        if (size == 0)
            return Framing::fine; // the last chunk: trailers follow
        total += size;
        if (total > maxBody)
            return Framing::tooLong;
        at = lineEnd + crlf.size() + size;
        if (at >= body.size())
            return Framing::fine; // the data is still arriving
        // Each chunk's data ends with CRLF.
        const qsizetype seen = std::min(crlf.size(), body.size() - at);
        if (body.sliced(at, seen) != crlf.first(seen))
            return Framing::broken;
        at += crlf.size();
    }
    return Framing::fine;
}

} // namespace

ConnectionGuard::ConnectionGuard(QTcpSocket *socket, const ConnectionLimits &limits)
    : QObject(socket)
    , m_socket(socket)
    , m_limits(limits)
{
    // Memory stays bounded even while nobody reads (an answer in progress).
    m_socket->setReadBufferSize(limits.maxHeaderBytes + limits.maxBodyBytes + 1);
    m_headerTimer.setSingleShot(true);
    m_headerTimer.setInterval(limits.headerTimeout);
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(limits.idleTimeout);
    connect(&m_headerTimer, &QTimer::timeout, this, [this] { refuse(408, "Request Timeout"); });
    connect(&m_idleTimer, &QTimer::timeout, m_socket, &QTcpSocket::disconnectFromHost);
    // Connected before the server takes the socket, so this runs first.
    connect(m_socket, &QTcpSocket::readyRead, this, &ConnectionGuard::onReadyRead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &ConnectionGuard::onBytesWritten);
    m_idleTimer.start();
}

ConnectionGuard::Verdict ConnectionGuard::inspect(const QByteArray &buffered, qsizetype totalBuffered,
                                                  const ConnectionLimits &limits)
{
    const qsizetype end = buffered.indexOf(headerEnd);
    if (end < 0 || end + headerEnd.size() > limits.maxHeaderBytes) {
        if (end >= 0 || totalBuffered > limits.maxHeaderBytes)
            return {Verdict::Kind::HeadersTooLarge, false};
        return {};
    }
    const QByteArrayView headers(buffered.constData(), end + 2);
    Verdict verdict{Verdict::Kind::Acceptable, false};
    verdict.closeAfterAnswer = headerValue(headers, "connection").compare("close", Qt::CaseInsensitive) == 0;
    const QByteArray length = headerValue(headers, "content-length");
    bool ok = true;
    const qlonglong declared = length.isEmpty() ? 0 : length.toLongLong(&ok);
    // An unreadable length is the HTTP parser's to refuse; a body that keeps
    // coming (chunked, or past what was declared) is bounded by the buffer.
    if ((ok && declared > limits.maxBodyBytes) || totalBuffered - (end + headerEnd.size()) > limits.maxBodyBytes)
        verdict.kind = Verdict::Kind::BodyTooLarge;
    else if (headerValue(headers, "transfer-encoding").toLower().contains("chunked")) {
        switch (chunkFraming(QByteArrayView(buffered).sliced(end + headerEnd.size()), limits.maxBodyBytes)) {
        case Framing::fine:
            break;
        case Framing::broken:
            verdict.kind = Verdict::Kind::MalformedBody;
            break;
        case Framing::tooLong:
            verdict.kind = Verdict::Kind::BodyTooLarge;
            break;
        }
    }
    return verdict;
}

void ConnectionGuard::onReadyRead()
{
    m_idleTimer.start();
    if (m_draining) {
        // What the client still sends after the refusal is read and dropped,
        // so that it gets to read the answer; up to a point.
        m_drained += m_socket->read(m_socket->bytesAvailable()).size();
        if (m_drained > maxDrainedBytes)
            m_socket->abort();
        return;
    }
    const qsizetype available = m_socket->bytesAvailable();
    if (available <= 0)
        return;
    // Headers and as much of the body as may be buffered: a chunked body's framing is checked too.
    const Verdict verdict =
        inspect(m_socket->peek(m_limits.maxHeaderBytes + m_limits.maxBodyBytes + 1), available, m_limits);
    switch (verdict.kind) {
    case Verdict::Kind::Incomplete:
        if (!m_headerTimer.isActive())
            m_headerTimer.start();
        return;
    case Verdict::Kind::HeadersTooLarge:
        return refuse(431, "Request Header Fields Too Large");
    case Verdict::Kind::BodyTooLarge:
        return refuse(413, "Payload Too Large");
    case Verdict::Kind::MalformedBody:
        return refuse(400, "Bad Request");
    case Verdict::Kind::Acceptable:
        m_headerTimer.stop();
        m_closeAfterAnswer = m_closeAfterAnswer || verdict.closeAfterAnswer;
        return;
    }
}

void ConnectionGuard::onBytesWritten()
{
    m_idleTimer.start();
    if (m_closeAfterAnswer && m_socket->bytesToWrite() == 0)
        m_socket->disconnectFromHost();
}

void ConnectionGuard::refuse(int status, const QByteArray &reason)
{
    qDebug().noquote() << "[HTTP] refused a request:" << status << reason;
    m_headerTimer.stop();
    // Drop what came so far: the server must not go on reading it.
    m_socket->read(m_socket->bytesAvailable());
    const QByteArray body = "{\"error\":\"" + reason + "\"}";
    m_socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
                    + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
                    + "\r\nConnection: close\r\n\r\n" + body);
    // Closing at once would reset a client still sending its body before it
    // reads the answer: linger a moment, dropping what arrives.
    m_draining = true;
    m_closeAfterAnswer = false;
    QTimer::singleShot(lingerMs, m_socket, &QTcpSocket::disconnectFromHost);
}
