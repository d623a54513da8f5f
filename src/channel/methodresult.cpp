#include "methodresult.h"

#include <QDebug>

#include <atomic>

namespace Corvane {

struct MethodResult::State
{
    explicit State(Sink s)
        : sink(std::move(s))
    {}
    ~State()
    {
        if (!answered.exchange(true))
            sink(MethodReply::error(QStringLiteral("no_reply"),
                                    QStringLiteral("The host dropped the call without replying.")));
    }

    Sink sink;
    std::atomic_bool answered = false;
};

MethodResult::MethodResult(Sink sink)
    : m_state(std::make_shared<State>(std::move(sink)))
{}

void MethodResult::success(const QVariant &value) const
{
    reply(MethodReply::success(value));
}

void MethodResult::error(const QString &code, const QString &message, const QVariant &details) const
{
    reply(MethodReply::error(code, message, details));
}

void MethodResult::notImplemented() const
{
    reply(MethodReply::notImplemented());
}

void MethodResult::reply(const MethodReply &reply) const
{
    if (m_state->answered.exchange(true)) {
        qWarning() << "[Channel] a second reply to the same call was dropped";
        return;
    }
    m_state->sink(reply);
}

bool MethodResult::isAnswered() const
{
    return m_state->answered.load();
}

} // namespace Corvane
