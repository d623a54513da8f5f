#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <utility>

// Collects the log lines that start with a prefix while it lives; other
// lines go on to the handler that was installed before.
class LogCapture
{
public:
    explicit LogCapture(QString prefix)
        : m_prefix(std::move(prefix))
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }

    QStringList lines;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (s_current && message.startsWith(s_current->m_prefix))
            s_current->lines.append(message);
        else if (s_current && s_current->m_previous)
            s_current->m_previous(type, context, message);
    }

    static inline LogCapture *s_current = nullptr;
    QString m_prefix;
    QtMessageHandler m_previous = nullptr;
};
