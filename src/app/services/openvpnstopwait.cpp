/*
 * Polls an engine until it reports idle or failed, throws, or uses up the wait, then pauses for
 * the settle time; a vanished owner ends the run without that pause.
 */
#include "openvpnstopwait.h"

#include <QCoroTimer>
#include <QElapsedTimer>

namespace Corvane {

namespace OpenVpnStopWait {

QCoro::Task<> run(VpnEngine *engine, Timing timing, std::function<bool()> alive)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timing.wait.count()) {
        std::optional<EngineStage> stage;
        try {
            stage = co_await engine->stage();
        } catch (...) {
            break;
        }
        if (!alive())
            co_return;
        if (stage == EngineStage::idle || stage == EngineStage::failed)
            break;
        co_await QCoro::sleepFor(timing.poll);
        // The next round calls the engine again, which may have gone with its owner.
        if (!alive())
            co_return;
    }
    co_await QCoro::sleepFor(timing.settle);
}

} // namespace OpenVpnStopWait

} // namespace Corvane
