#include "vpnfailure.h"

#include "models/vpnexceptions.h"
#include "services/apiexception.h"

namespace Corvane {

VpnFailure::VpnFailure(Kind kind, QString key, QString message)
    : m_kind(kind)
    , m_key(std::move(key))
    , m_message(std::move(message))
{}

VpnFailure VpnFailure::fromException(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return VpnFailure(Kind::api, QString(), e.message());
    } catch (const VpnNotAllowedException &e) {
        return VpnFailure(Kind::notAllowed, e.key(), e.toString());
    } catch (const VpnReconnectFailedException &e) {
        return VpnFailure(Kind::reconnectFailed, e.key(), e.toString());
    } catch (const NoVpnServerException &e) {
        return VpnFailure(Kind::noServer, e.key(), e.toString());
    } catch (const std::exception &e) {
        return plain(QString::fromUtf8(e.what()));
    } catch (...) {
        return plain(QStringLiteral("unknown error"));
    }
}

VpnFailure VpnFailure::reconnectFailed(const QString &key)
{
    return VpnFailure(Kind::reconnectFailed, key, VpnReconnectFailedException(key).toString());
}

VpnFailure VpnFailure::plain(const QString &message)
{
    return VpnFailure(Kind::other, QStringLiteral("vpn_connection_failed"), message);
}

bool VpnFailure::sameReportAs(const VpnFailure &other) const
{
    return m_kind == Kind::reconnectFailed && other.m_kind == Kind::reconnectFailed && m_key == other.m_key;
}

} // namespace Corvane
