#include "appview.h"

#include "appmain.h"
#include "hostmessenger.h"

#include <QQuickView>

namespace Corvane {

AppView::AppView(QObject *parent)
    : QObject(parent)
    , m_window(std::make_unique<QQuickView>())
    , m_messenger(new HostMessenger(this))
{
    m_window->setResizeMode(QQuickView::SizeRootObjectToView);
}

AppView::~AppView()
{
    // The UI goes before the objects it binds to, and the application before
    // the platform services it uses (members outlive the children otherwise).
    m_window.reset();
    delete m_app;
    m_app = nullptr;
}

void AppView::run(const AppConfig &config)
{
    Q_ASSERT(!m_app);
    m_app = new AppMain(config, m_window.get(), m_plugins, m_messenger, this);
    connect(m_app, &AppMain::uiStarted, this, &AppView::uiStarted);
    connect(m_app, &AppMain::firstScreenCreated, this, [this] {
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(m_window.get(), &QQuickWindow::frameSwapped, this, [this, connection] {
            disconnect(*connection);
            Q_EMIT firstFrameSwapped();
        });
    });
    m_app->start();
}

} // namespace Corvane
