#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

// Runs the real corvane-backend binary for a test and reads what it prints.
class BackendProcess
{
public:
    static QString binaryPath();
    // Whether the openssl command is there to make a certificate.
    static bool canMakeCertificate();
    // A self-signed certificate for 127.0.0.1 and its key, for --tls-cert
    // and --tls-key; false when it could not be made.
    static bool makeCertificate(const QString &certificatePath, const QString &keyPath);

    // The demo seed with another brand colour, written into dir; its path,
    // or empty when it could not be written.
    static QString demoSeedWithPrimary(const QString &dir, const QString &primary);

    BackendProcess() = default;
    ~BackendProcess();
    BackendProcess(const BackendProcess &) = delete;
    BackendProcess &operator=(const BackendProcess &) = delete;

    // Limits the open files of the next start (0: inherit).
    void setFileDescriptorLimit(int limit) { m_fileDescriptorLimit = limit; }
    qint64 processId() const { return m_process.processId(); }

    // Starts with the arguments and waits for the "listening on" line.
    bool start(const QStringList &arguments);
    // Starts on a free port with the demo seed and reads its account.
    bool startDemo(const QStringList &extraArguments = {});
    QString demoUser() const { return m_demoUser; }
    QString demoPassword() const { return m_demoPassword; }
    // Runs to the end (for modes that quit by themselves); false on a time-out.
    bool run(const QStringList &arguments, const QByteArray &input = {});
    void stop();

    // Waits until a printed line starts with prefix; returns the rest of it.
    QString waitForLine(const QString &prefix, int timeoutMs = 10000);
    // Every whole line printed so far that starts with prefix (the rest of
    // each), without waiting.
    QStringList linesStartingWith(const QString &prefix);

    QUrl baseUrl() const { return m_baseUrl; }
    QString standardOutput() const { return QString::fromUtf8(m_stdout); }
    QString standardError();
    int exitCode() const { return m_process.exitCode(); }
    bool isRunning() const { return m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
    QByteArray m_stdout;
    QUrl m_baseUrl;
    QString m_demoUser;
    QString m_demoPassword;
    int m_fileDescriptorLimit = 0;
};
