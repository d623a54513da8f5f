#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>

// One Secret Service prompt (unlocking a keyring, a new keyring's password):
// asks the service to show it and waits for the user's answer, at most until
// the deadline. The prompt itself stays up after that, for the user to answer.
class SecretPrompt : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        completed,
        dismissed, // the user cancelled
        timedOut,
        failed, // the service refused to show it
    };
    struct Answer
    {
        Outcome outcome = Outcome::failed;
        QDBusVariant result; // what the prompted operation gives (unlocked objects, a new path)
        QString message;     // of a failure, for the log
    };

    static QCoro::Task<Answer> run(QDBusConnection bus, QDBusObjectPath prompt, QDeadlineTimer deadline);

Q_SIGNALS:
    void ended();

private Q_SLOTS:
    void onCompleted(bool dismissed, const QDBusVariant &result);

private:
    SecretPrompt() = default;
    void end(Answer answer);

    Answer m_answer;
    bool m_ended = false;
    QTimer m_limit;
};
