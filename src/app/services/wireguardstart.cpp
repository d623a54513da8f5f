#include "wireguardstart.h"

#include "core/async/precisesleep.h"
#include "models/vpnexceptions.h"
#include "services/ivpnservice.h"
#include "services/tasktimeout.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QRegularExpression>

namespace Corvane {

QString WireGuardStart::Result::timeoutReason() const
{
    if (!lastStats)
        return QStringLiteral("handshake_timeout no-stats");
    return QStringLiteral("handshake_timeout up:%1 tx:%2 rx:%3")
        .arg(lastStats->up ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(lastStats->tx)
        .arg(lastStats->rx);
}

QString WireGuardStart::shortError(const QString &text)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    QString folded = text;
    folded.replace(whiteSpace, QStringLiteral(" "));
    return QStringLiteral("error:") + folded.trimmed().left(60);
}

QCoro::Task<WireGuardStart::Result> WireGuardStart::run(WireGuardEngine *engine, WgTunnelConfig config, QString name,
                                                        QString serverId, Timing timing, std::function<bool()> alive,
                                                        std::function<bool()> wanted)
{
    Result result;
    try {
        if (wanted()) {
            QCoro::Task<> starting = engine->connect(config, name, serverId);
            co_await withTimeout(std::move(starting), timing.connectLimit);
            if (!alive()) {
                result.abandoned = true;
                co_return result;
            }
        }
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < timing.wait.count() && wanted()) {
            std::optional<WgStats> answer;
            QElapsedTimer asked;
            asked.start();
            try {
                QCoro::Task<std::optional<WgStats>> asking = engine->statsAfterHandshake();
                answer = co_await withTimeout(std::move(asking), timing.statsLimit);
            } catch (...) {
                answer.reset();
            }
            if (!alive()) {
                result.abandoned = true;
                co_return result;
            }
            if (answer)
                result.lastStats = answer;
            if (answer && answer->up && answer->lastHandshake) {
                if (answer->held)
                    qDebug() << "[VPN] the tunnel service told of the WireGuard handshake";
                result.handshake = true;
                break;
            }
            // A held answer has waited already; one that came at once (a
            // host that cannot tell, or a tunnel it knows no more of) gets
            // the whole pause, so this never turns into a busy poll.
            const auto spent = std::chrono::milliseconds(answer && answer->held ? asked.elapsed() : 0);
            if (spent < timing.pause)
                co_await preciseSleep(timing.pause - spent);
            if (!alive()) {
                result.abandoned = true;
                co_return result;
            }
        }
    } catch (const WgPermissionDeniedException &) {
        result.refusal = QStringLiteral("permission_denied");
    } catch (const WgApprovalNeededException &) {
        result.refusal = QStringLiteral("approval_needed");
    } catch (const WgAppLocationException &) {
        result.refusal = QStringLiteral("app_location");
    } catch (const WgStorageException &error) {
        // No fallback either: another engine would fail on the same folder.
        result.refusal = IVpnService::storageFailurePrefix + error.folder();
    } catch (const std::exception &error) {
        qDebug().noquote() << "[VPN] WireGuard could not start:" << QString::fromUtf8(error.what());
        result.startError = shortError(QString::fromUtf8(error.what()));
    } catch (...) {
        qDebug().noquote() << "[VPN] WireGuard could not start: unknown error";
        result.startError = shortError(QStringLiteral("unknown error"));
    }
    if (!alive())
        result.abandoned = true;
    co_return result;
}

} // namespace Corvane
