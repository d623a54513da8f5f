#pragma once

#include "corvanechannelexport.h"
#include "methodreply.h"

#include <functional>
#include <memory>

namespace Corvane {

// The host's side of one pending reply. Copies share one reply slot: the first
// of success(), error() or notImplemented() wins and later ones are dropped
// with a warning. It may be completed from any thread; the reply is always
// delivered on the messenger's thread. If every copy goes away unanswered, the
// caller receives the error "no_reply" so that no call waits forever.
class CORVANE_CHANNEL_EXPORT MethodResult
{
public:
    using Sink = std::function<void(const MethodReply &)>;

    explicit MethodResult(Sink sink);

    void success(const QVariant &value = {}) const;
    void error(const QString &code, const QString &message = {}, const QVariant &details = {}) const;
    void notImplemented() const;
    void reply(const MethodReply &reply) const;

    bool isAnswered() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace Corvane
