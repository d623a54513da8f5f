#pragma once

#include "systemerror.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class SystemExtensionRequest;

// Receives the outcome of a system-extension request. The manager calls it
// on the main thread.
class SystemExtensionRequestDelegate : public QObject
{
    Q_OBJECT

public:
    enum class ReplacementAction { Cancel, Replace };
    enum class Result { Completed, WillCompleteAfterReboot };

    using QObject::QObject;

    // Another build of the extension is installed.
    virtual ReplacementAction actionForReplacingExtension(const SystemExtensionRequest &request,
                                                          const QString &existingVersion,
                                                          const QString &newVersion) = 0;
    virtual void requestNeedsUserApproval(const SystemExtensionRequest &request) = 0;
    virtual void requestDidFinish(const SystemExtensionRequest &request, Result result) = 0;
    virtual void requestDidFail(const SystemExtensionRequest &request, const SystemError &error) = 0;
};

// A request to activate or deactivate the system extension with an identifier.
class SystemExtensionRequest
{
public:
    enum class Kind { Activation, Deactivation };

    SystemExtensionRequest(Kind kind, QString identifier, SystemExtensionRequestDelegate *delegate)
        : m_kind(kind)
        , m_identifier(std::move(identifier))
        , m_delegate(delegate)
    {}

    Kind kind() const { return m_kind; }
    const QString &identifier() const { return m_identifier; }
    // Null once the delegate is gone; the outcome is then dropped.
    SystemExtensionRequestDelegate *delegate() const { return m_delegate; }

private:
    Kind m_kind;
    QString m_identifier;
    QPointer<SystemExtensionRequestDelegate> m_delegate;
};

// Takes activation and deactivation requests; the outcome reaches the
// request's delegate later.
class SystemExtensionManager
{
public:
    virtual ~SystemExtensionManager() = default;
    virtual void submitRequest(std::shared_ptr<SystemExtensionRequest> request) = 0;
};
