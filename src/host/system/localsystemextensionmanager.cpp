#include "localsystemextensionmanager.h"

#include "tunnelproviderfactory.h"

#include <QDebug>

LocalSystemExtensionManager::LocalSystemExtensionManager(const TunnelProviderFactory &factory, QObject *parent)
    : QObject(parent)
    , m_factory(factory)
{}

void LocalSystemExtensionManager::submitRequest(std::shared_ptr<SystemExtensionRequest> request)
{
    // Outcomes arrive later on this thread, as delegate callbacks do.
    QMetaObject::invokeMethod(
        this,
        [this, request] {
            auto *delegate = request->delegate();
            if (!delegate)
                return;
            if (request->kind() == SystemExtensionRequest::Kind::Deactivation) {
                delegate->requestDidFinish(*request, SystemExtensionRequestDelegate::Result::Completed);
                return;
            }
            if (m_factory.canRun(request->identifier())) {
                qDebug().noquote() << "[Extension]" << request->identifier() << "is available";
                delegate->requestDidFinish(*request, SystemExtensionRequestDelegate::Result::Completed);
                return;
            }
            delegate->requestDidFail(
                *request,
                {SystemError::systemExtensionDomain, SystemError::ExtensionNotFound,
                 QStringLiteral("The system extension %1 was not found.").arg(request->identifier())});
        },
        Qt::QueuedConnection);
}
