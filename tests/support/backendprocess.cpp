#include "backendprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/resource.h>

QString BackendProcess::binaryPath()
{
    const QString dir = qEnvironmentVariable("CORVANE_BIN_DIR", QCoreApplication::applicationDirPath());
    return QDir(dir).filePath(QStringLiteral("corvane-backend"));
}

BackendProcess::~BackendProcess()
{
    stop();
}

bool BackendProcess::start(const QStringList &arguments)
{
    // A restarted backend must not be taken for ready by the last run's output.
    m_stdout.clear();
    m_baseUrl.clear();
    if (m_fileDescriptorLimit > 0) {
        const rlim_t limit = rlim_t(m_fileDescriptorLimit);
        m_process.setChildProcessModifier([limit] {
            const rlimit tight{limit, limit};
            ::setrlimit(RLIMIT_NOFILE, &tight);
        });
    }
    m_process.start(binaryPath(), arguments);
    if (!m_process.waitForStarted(10000))
        return false;
    const QString url = waitForLine(QStringLiteral("listening on "));
    m_baseUrl = QUrl(url);
    return m_baseUrl.isValid() && !url.isEmpty();
}

bool BackendProcess::startDemo(const QStringList &extraArguments)
{
    if (!start(QStringList{QStringLiteral("--port"), QStringLiteral("0")} + extraArguments))
        return false;
    const QStringList account = waitForLine(QStringLiteral("demo account: ")).split(QLatin1Char(' '));
    if (account.size() != 2)
        return false;
    m_demoUser = account[0];
    m_demoPassword = account[1];
    return true;
}

bool BackendProcess::run(const QStringList &arguments, const QByteArray &input)
{
    m_stdout.clear();
    m_process.start(binaryPath(), arguments);
    if (!m_process.waitForStarted(10000))
        return false;
    m_process.write(input);
    m_process.closeWriteChannel();
    const bool finished = m_process.waitForFinished(20000);
    m_stdout += m_process.readAllStandardOutput();
    return finished;
}

void BackendProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString BackendProcess::waitForLine(const QString &prefix, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        m_stdout += m_process.readAllStandardOutput();
        // Only whole lines count; the last one may still be arriving.
        const QString complete = QString::fromUtf8(m_stdout.left(m_stdout.lastIndexOf('\n') + 1));
        for (const QString &line : complete.split(QLatin1Char('\n'))) {
            if (line.startsWith(prefix))
                return line.mid(prefix.size()).trimmed();
        }
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return {};
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
}

QStringList BackendProcess::linesStartingWith(const QString &prefix)
{
    m_stdout += m_process.readAllStandardOutput();
    QStringList found;
    const QString complete = QString::fromUtf8(m_stdout.left(m_stdout.lastIndexOf('\n') + 1));
    for (const QString &line : complete.split(QLatin1Char('\n'))) {
        if (line.startsWith(prefix))
            found.append(line.mid(prefix.size()).trimmed());
    }
    return found;
}

QString BackendProcess::standardError()
{
    return QString::fromUtf8(m_process.readAllStandardError());
}

bool BackendProcess::canMakeCertificate()
{
    return !QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty();
}

bool BackendProcess::makeCertificate(const QString &certificatePath, const QString &keyPath)
{
    QProcess generate;
    generate.start(QStandardPaths::findExecutable(QStringLiteral("openssl")),
                   {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1",
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", keyPath, "-out",
                    certificatePath});
    return generate.waitForFinished(30000) && generate.exitStatus() == QProcess::NormalExit && generate.exitCode() == 0;
}

QString BackendProcess::demoSeedWithPrimary(const QString &dir, const QString &primary)
{
    QFile demo(
        QDir(qEnvironmentVariable("CORVANE_SOURCE_DIR")).filePath(QStringLiteral("src/backend/seed/demo-seed.json")));
    if (!demo.open(QIODevice::ReadOnly))
        return {};
    QByteArray seed = demo.readAll();
    seed.replace("\"primary_color\": \"#FF0EA5E9\"", "\"primary_color\": \"" + primary.toLatin1() + '"');
    const QString path = QDir(dir).filePath(QStringLiteral("seed.json"));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(seed) == seed.size() ? path : QString();
}
