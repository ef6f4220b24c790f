/*
 * Shows a player's video by creating one child drawing item, OpenGL or software, once the window's
 * scene graph is up, and handing it a render target. The target carries the engine's handle only
 * while this view has a window, the player is not released and the player names this view as its
 * video owner. updateTarget recomputes it after each of those changes. The view claims the
 * player's video when it has both a player and a window, pushes its subtitle style to the engine,
 * holds a screen-saver inhibitor while playing and visible, and lifts the window's size limits in
 * full screen.
 */
#include "platform/mpv/mpv_video_item.h"

#include "platform/mpv/mpv_gl_contexts.h"
#include "platform/mpv/mpv_gl_render_item.h"
#include "platform/mpv/mpv_properties.h"
#include "platform/mpv/mpv_sw_render_item.h"

#include <QQuickWindow>
#include <QSGRendererInterface>

namespace {

constexpr int maximumWindowSize = 16777215; // QWIDGETSIZE_MAX without the widgets module

} // namespace

MpvVideoItem::MpvVideoItem(QQuickItem *parent) : QQuickItem(parent)
{
    // The item paints nothing itself; the child drawing item supplies the pixels, and clipping
    // keeps them inside this item's bounds.
    setFlag(ItemHasContents, false);
    setClip(true);
    // Items made with a parent are in a window before itemChange can reach this class.
    connect(this, &QQuickItem::windowChanged, this, &MpvVideoItem::setWindow);
    setWindow(window());
}

MpvVideoItem::~MpvVideoItem()
{
    // QQuickItem's destructor still reports the window going away; this part is gone by then.
    disconnect(this, &QQuickItem::windowChanged, this, &MpvVideoItem::setWindow);
    // Restores the window's size limits while m_window is still set.
    if (m_enteredFullScreen)
        exitFullScreen();
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    // Cuts the player connections, clears the drawing item's target and unclaims the video, then
    // turns the inhibitor off.
    detachPlayer();
}

void MpvVideoItem::setPlayer(MpvPlayer *player)
{
    if (player == m_player)
        return;
    // The old player is unclaimed and the target cleared before the new player is stored.
    detachPlayer();
    m_player = player;
    if (m_player) {
        // The connections are kept so detachPlayer cuts exactly these. After destruction the
        // QPointer reads null, so the refresh clears the target.
        m_playerConnections << connect(m_player, &MpvPlayer::videoOwnerChanged, this,
                                       &MpvVideoItem::updateTarget)
                            << connect(m_player, &MpvPlayer::released, this, &MpvVideoItem::updateTarget)
                            << connect(m_player->state(), &MpvPlayerState::playingChanged, this,
                                       &MpvVideoItem::updateKeepAwake)
                            << connect(m_player, &QObject::destroyed, this, [this] { updateTarget(); });
        // The style lives on the engine, so each new player gets this view's current settings.
        applySubtitleStyle();
        // A view without a window does not claim yet; setWindow claims once one arrives.
        if (m_window)
            m_player->claimVideo(this);
    }
    updateTarget();
    updateKeepAwake();
    emit playerChanged();
}

void MpvVideoItem::detachPlayer()
{
    for (const auto &connection : std::as_const(m_playerConnections))
        disconnect(connection);
    m_playerConnections.clear();
    // m_player is nulled before updateTarget, so the drawing item stops using the engine before
    // the old player is unclaimed.
    MpvPlayer *old = m_player;
    m_player = nullptr;
    updateTarget();
    if (old)
        old->unclaimVideo(this);
    // Set directly, so no keepingAwakeChanged is emitted here.
    m_inhibitor.setActive(false);
}

void MpvVideoItem::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    // Visibility is one of the keep-awake conditions.
    if (change == ItemVisibleHasChanged) {
        updateKeepAwake();
    }
}

void MpvVideoItem::setWindow(QQuickWindow *window)
{
    if (window == m_window)
        return;
    // A player screen that closes in full screen leaves the window as it found it.
    if (m_enteredFullScreen)
        exitFullScreen();
    // Only this view's connections from the old window are cut.
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = window;
    if (m_window) {
        // isFullScreen reads the window's visibility, so each visibility change is reported as a
        // full-screen change.
        connect(m_window, &QWindow::visibilityChanged, this, &MpvVideoItem::fullScreenChanged);
        // The drawing path follows the scene graph's API, known once the scene graph runs.
        if (m_window->isSceneGraphInitialized())
            createRenderItem();
        else
            connect(m_window, &QQuickWindow::sceneGraphInitialized, this, &MpvVideoItem::createRenderItem,
                    Qt::QueuedConnection);
        // Claiming comes before updateTarget, which requires this view to be the video owner.
        if (m_player)
            m_player->claimVideo(this);
        updateTarget();
    } else {
        // Free this view's render context before another view may make its own.
        updateTarget();
        if (m_player)
            m_player->unclaimVideo(this);
    }
    updateKeepAwake();
}

void MpvVideoItem::createRenderItem()
{
    // A drawing item, once made, is kept; the queued sceneGraphInitialized call may arrive after
    // one already exists.
    if (m_swItem || m_glItem || !m_window)
        return;
    // No renderer interface or any API other than OpenGL means the software path.
    const bool openGl = m_window->rendererInterface() &&
                        m_window->rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGL;
    QQuickItem *child = nullptr;
    if (openGl) {
        m_glItem = new MpvGlRenderItem(this);
        child = m_glItem;
    } else {
        m_swItem = new MpvSwRenderItem(this);
        child = m_swItem;
    }
    // geometryChange keeps the child's size in step after this.
    child->setSize(size());
    // The new item gets the current target at once, without waiting for an ownership change.
    updateTarget();
    emit renderPathChanged();
}

void MpvVideoItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // At most one of the two exists; the null one is skipped.
    for (QQuickItem *child : {static_cast<QQuickItem *>(m_swItem), static_cast<QQuickItem *>(m_glItem)})
        if (child)
            child->setSize(newGeometry.size());
}

void MpvVideoItem::updateTarget()
{
    MpvRenderTarget target;
    // For example, a second view of the same player gets an empty target while the first owns the
    // video.
    if (m_player && !m_player->isReleased() && m_window && m_player->videoOwner() == this) {
        target.player = m_player;
        target.handle = m_player->engine().handle();
    }
    // On OpenGL the engine draws from a context of its own, made on the scene graph's context.
    if (m_glItem && target.player)
        MpvGlContexts::forWindow(m_window)->request(target.player);
    // Targets are handed over only after the window's GL contexts were asked for the player.
    if (m_swItem)
        m_swItem->setTarget(target);
    if (m_glItem)
        m_glItem->setTarget(target);
}

void MpvVideoItem::applySubtitleStyle()
{
    if (!m_player)
        return;
    MpvEngine &engine = m_player->engine();
    engine.setProperty(MpvName::subFontSize, m_subtitleSize);
    // The titleMedium text role: Roboto at its medium weight, letters 0.8 px apart at 16 px.
    engine.setProperty("sub-font", QStringLiteral("Roboto Medium"));
    // Scales the 0.8 px at 16 px spacing with the size: at 40 the spacing is 0.8 * 40 / 16 = 2.0.
    engine.setProperty("sub-spacing", 0.8 * m_subtitleSize / 16.0);
    engine.setProperty(MpvName::subColor, QStringLiteral("#FFFFFFFF"));
    // A box behind the text: black at 45 % (0x73 of 0xFF).
    engine.setProperty(MpvName::subBackColor, QStringLiteral("#73000000"));
    // With no border or shadow, the translucent box alone sets the text apart.
    engine.setProperty(MpvName::subBorderSize, 0.0);
    engine.setProperty(MpvName::subShadowOffset, 0.0);
    engine.setProperty(MpvName::subMarginX, m_subtitleMarginX);
    engine.setProperty(MpvName::subMarginY, m_subtitleMarginY);
    engine.setProperty(MpvName::subAlignX, QStringLiteral("center"));
    engine.setProperty(MpvName::subVisibility, true);
}

void MpvVideoItem::setSubtitleSize(double size)
{
    // Equal sizes emit nothing.
    if (qFuzzyCompare(size, m_subtitleSize))
        return;
    m_subtitleSize = size;
    applySubtitleStyle();
    emit subtitleStyleChanged();
}

void MpvVideoItem::setSubtitleMarginX(int margin)
{
    if (margin == m_subtitleMarginX)
        return;
    m_subtitleMarginX = margin;
    applySubtitleStyle();
    emit subtitleStyleChanged();
}

void MpvVideoItem::setSubtitleMarginY(int margin)
{
    if (margin == m_subtitleMarginY)
        return;
    m_subtitleMarginY = margin;
    applySubtitleStyle();
    emit subtitleStyleChanged();
}

void MpvVideoItem::updateKeepAwake()
{
    // Turning on needs a window, so the window id below is set whenever it matters.
    const bool wanted = m_player && m_window && isVisible() && m_player->state()->playing();
    if (wanted == m_inhibitor.isActive())
        return;
    // The id is read only when turning on.
    m_inhibitor.setActive(wanted, m_window ? m_window->winId() : 0);
    emit keepingAwakeChanged();
}

QString MpvVideoItem::renderPath() const
{
    // The GL item is checked first; only one can exist.
    return m_glItem ? QStringLiteral("opengl") : m_swItem ? QStringLiteral("software") : QString();
}

bool MpvVideoItem::isFullScreen() const
{
    return m_window && m_window->visibility() == QWindow::FullScreen;
}

void MpvVideoItem::enterFullScreen()
{
    // An existing full screen, whoever set it, is left alone and not recorded as this view's.
    if (!m_window || isFullScreen())
        return;
    // The program's window has a fixed size; lift the limits while it covers the screen.
    m_normalMinimum = m_window->minimumSize();
    m_normalMaximum = m_window->maximumSize();
    m_window->setMinimumSize(QSize(0, 0));
    // maximumWindowSize in both directions lifts the upper limit.
    m_window->setMaximumSize(QSize(maximumWindowSize, maximumWindowSize));
    m_window->showFullScreen();
    // Only a full screen entered here is undone when the view leaves its window.
    m_enteredFullScreen = true;
}

void MpvVideoItem::exitFullScreen()
{
    // The flag is cleared first, even when the window is gone or already normal.
    m_enteredFullScreen = false;
    if (!m_window || !isFullScreen())
        return;
    m_window->showNormal();
    // An invalid size means no limits were recorded, so the window's present limits stay.
    if (m_normalMinimum.isValid())
        m_window->setMinimumSize(m_normalMinimum);
    if (m_normalMaximum.isValid())
        m_window->setMaximumSize(m_normalMaximum);
}

void MpvVideoItem::toggleFullScreen()
{
    isFullScreen() ? exitFullScreen() : enterFullScreen();
}

int MpvVideoItem::framesRendered() const
{
    // Zero before a drawing item exists.
    return m_swItem ? m_swItem->framesRendered() : m_glItem ? m_glItem->framesRendered() : 0;
}

QImage MpvVideoItem::lastFrame() const
{
    // The OpenGL path keeps no image.
    return m_swItem ? m_swItem->frame() : QImage();
}
