#include "palettescope.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqml.h>

#include <utility>

namespace Corvane {

namespace {

// Every attached scope object, so that all of them look again when a scope
// appears or goes (a page that sets its own palette is created after its
// children have looked for theirs).
QList<PaletteScope *> &allScopes()
{
    static QList<PaletteScope *> scopes;
    return scopes;
}

// Guards against an odd tree that leads back to where it started.
constexpr int maxDepth = 512;

bool isPopup(const QObject *object)
{
    return object && object->inherits("QQuickPopup");
}

bool canDeclare(const QObject *object)
{
    return qobject_cast<const QQuickItem *>(object) || isPopup(object);
}

QQuickWindow *windowOf(QObject *node)
{
    if (auto *item = qobject_cast<QQuickItem *>(node))
        return item->window();
    if (isPopup(node)) {
        if (auto *parentItem = node->property("parent").value<QQuickItem *>())
            return parentItem->window();
    }
    return nullptr;
}

} // namespace

PaletteScope::PaletteScope(QObject *owner)
    : QObject(owner)
    , m_owner(owner)
{
    allScopes().append(this);
    resolve();
}

// Those that followed this scope keep its last colours; they look again when
// their own place in the tree changes.
PaletteScope::~PaletteScope()
{
    allScopes().removeOne(this);
}

PaletteScope *PaletteScope::qmlAttachedProperties(QObject *owner)
{
    return new PaletteScope(owner);
}

AppPalette PaletteScope::colors() const
{
    return m_colors;
}

void PaletteScope::setColors(const AppPalette &colors)
{
    const bool wasExplicit = m_explicit;
    const bool changed = !m_explicit || colors != m_colors;
    m_explicit = true;
    m_colors = colors;
    applyRoles();
    if (!wasExplicit) {
        follow(nullptr);
        scopesChanged();
    }
    if (changed)
        Q_EMIT colorsChanged();
}

void PaletteScope::resetColors()
{
    if (!m_explicit)
        return;
    m_explicit = false;
    scopesChanged();
}

void PaletteScope::setWindowDefault(bool windowDefault)
{
    if (windowDefault == m_windowDefault)
        return;
    m_windowDefault = windowDefault;
    applyRoles();
    scopesChanged();
    Q_EMIT windowDefaultChanged();
}

PaletteScope *PaletteScope::explicitScopeOf(QObject *node)
{
    auto *scope = qobject_cast<PaletteScope *>(qmlAttachedPropertiesObject<PaletteScope>(node, false));
    return scope && scope->m_explicit ? scope : nullptr;
}

QObject *PaletteScope::logicalParent(QObject *owner)
{
    if (auto *item = qobject_cast<QQuickItem *>(owner)) {
        QObject *declaring = item->parent();
        QQuickItem *parentItem = item->parentItem();
        if (!parentItem)
            return canDeclare(declaring) ? declaring : nullptr;
        // A popup's own item sits in the overlay; a snack bar may be put on
        // the window's content item. Both belong where they were declared.
        const bool windowLevel =
            parentItem->inherits("QQuickOverlay") || (item->window() && parentItem == item->window()->contentItem());
        if (windowLevel && declaring != parentItem && canDeclare(declaring))
            return declaring;
        return parentItem;
    }
    if (isPopup(owner)) {
        QObject *declaring = owner->parent();
        if (canDeclare(declaring))
            return declaring;
        return owner->property("parent").value<QQuickItem *>();
    }
    return owner ? owner->parent() : nullptr;
}

void PaletteScope::resolve()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_watches))
        disconnect(connection);
    m_watches.clear();

    QObject *node = m_owner;
    watch(node);
    if (m_explicit) {
        applyRoles();
        return;
    }
    PaletteScope *source = nullptr;
    for (int depth = 0; depth < maxDepth; ++depth) {
        QObject *next = logicalParent(node);
        if (!next)
            break;
        node = next;
        source = explicitScopeOf(node);
        if (source)
            break;
        watch(node);
    }
    if (!source) {
        if (QQuickWindow *window = windowOf(node)) {
            for (PaletteScope *scope : std::as_const(allScopes())) {
                if (scope != this && scope->m_explicit && scope->m_windowDefault && scope->window() == window) {
                    source = scope;
                    break;
                }
            }
        }
    }
    follow(source);
}

void PaletteScope::follow(PaletteScope *source)
{
    if (source != m_source) {
        disconnect(m_sourceConnection);
        m_source = source;
        if (source)
            m_sourceConnection = connect(source, &PaletteScope::colorsChanged, this, [this] { follow(m_source); });
    }
    if (m_explicit)
        return;
    const AppPalette colors = m_source ? m_source->colors() : AppPalette();
    if (colors == m_colors)
        return;
    m_colors = colors;
    Q_EMIT colorsChanged();
}

void PaletteScope::watch(QObject *node)
{
    if (auto *item = qobject_cast<QQuickItem *>(node)) {
        m_watches.append(connect(item, &QQuickItem::parentChanged, this, &PaletteScope::resolve));
        m_watches.append(connect(item, &QQuickItem::windowChanged, this, &PaletteScope::resolve));
    } else if (isPopup(node)) {
        m_watches.append(connect(node, SIGNAL(parentChanged()), this, SLOT(resolve())));
    }
}

QQuickWindow *PaletteScope::window() const
{
    return windowOf(m_owner);
}

void PaletteScope::applyRoles()
{
    if (!m_explicit)
        return;
    applyRoles(m_owner, m_colors);
    if (QQuickWindow *window = m_windowDefault ? this->window() : nullptr)
        applyRoles(window, m_colors);
}

void PaletteScope::applyRoles(QObject *target, const AppPalette &colors)
{
    auto *palette = target ? target->property("palette").value<QObject *>() : nullptr;
    if (!palette)
        return;
    const std::pair<const char *, QColor> roles[] = {
        {"window", colors.background()},
        {"windowText", colors.textPrimary()},
        {"base", colors.surfaceMuted()},
        {"alternateBase", colors.surface()},
        {"text", colors.textPrimary()},
        {"placeholderText", colors.textSecondary()},
        {"button", colors.brand()},
        {"buttonText", colors.onBrand()},
        {"light", colors.brandPartner()},
        {"linkVisited", colors.brandEdge()},
        {"highlight", colors.accent()},
        {"highlightedText", colors.onAccent()},
        {"link", colors.accent()},
        {"dark", colors.accent()},
        {"brightText", colors.onAccent()},
        {"mid", colors.outline()},
        {"midlight", colors.border()},
        {"toolTipBase", colors.inverseSurface()},
        {"toolTipText", colors.inverseInk()},
        {"shadow", QColor(Qt::black)},
    };
    for (const auto &[role, color] : roles)
        palette->setProperty(role, color);
}

void PaletteScope::scopesChanged()
{
    QList<QPointer<PaletteScope>> scopes;
    scopes.reserve(allScopes().size());
    for (PaletteScope *scope : std::as_const(allScopes()))
        scopes.append(scope);
    for (const QPointer<PaletteScope> &scope : std::as_const(scopes)) {
        if (scope)
            scope->resolve();
    }
}

} // namespace Corvane
