#include "platform/mpv/mpv_sw_render_item.h"

#include "platform/mpv/mpv_engine_pool.h"
#include "platform/mpv/mpv_player.h"

#include <QPainter>
#include <QQuickWindow>

#include <mpv/render.h>

MpvSwRenderItem::MpvSwRenderItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setOpaquePainting(true);
    setFillColor(Qt::black);
}

MpvSwRenderItem::~MpvSwRenderItem()
{
    freeContext();
}

void MpvSwRenderItem::setTarget(const MpvRenderTarget &target)
{
    if (target.handle == m_target.handle && target.player == m_target.player)
        return;
    freeContext();
    m_target = target;
    if (!m_target.handle || !m_target.player)
        return;
    // The engine's own context, kept with it: another view may have drawn from it before, or it
    // may have decoded unseen until now (a pre-buffered channel handed over).
    m_context = m_target.player->softwareContext();
    MpvEnginePool::shared().setDrawsInSoftware(true);
    if (!m_context) {
        m_target.handle.reset();
        return;
    }
    mpv_render_context_set_update_callback(m_context, &MpvSwRenderItem::onUpdate, this);
    // What the engine shows now is drawn at once, not with its next frame.
    if (m_target.player->state()->playing())
        renderFrame();
}

void MpvSwRenderItem::freeContext()
{
    // The context stays with the engine; only its wake-ups stop coming here.
    if (m_context)
        mpv_render_context_set_update_callback(m_context, nullptr, nullptr);
    m_context = nullptr;
    m_target = {};
}

void MpvSwRenderItem::onUpdate(void *context)
{
    // Called on a libmpv thread: only queue the work.
    auto *item = static_cast<MpvSwRenderItem *>(context);
    if (!item->m_updateQueued.exchange(true))
        QMetaObject::invokeMethod(item, &MpvSwRenderItem::processUpdate, Qt::QueuedConnection);
}

void MpvSwRenderItem::processUpdate()
{
    m_updateQueued = false;
    if (m_context && (mpv_render_context_update(m_context) & MPV_RENDER_UPDATE_FRAME))
        renderFrame();
}

void MpvSwRenderItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (m_context && newGeometry.size() != oldGeometry.size() && m_framesRendered > 0)
        renderFrame();
}

void MpvSwRenderItem::renderFrame()
{
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize size = (QSizeF(width(), height()) * ratio).toSize();
    if (size.isEmpty())
        return;
    // libmpv wants the row stride aligned; 64 bytes suits every SIMD path.
    const int stride = (size.width() * 4 + 63) & ~63;
    // A new buffer per frame: images handed out earlier keep theirs, and the stride stays ours.
    auto *buffer = new uchar[size_t(stride) * size_t(size.height())];
    QImage frame(
        buffer, size.width(), size.height(), stride, QImage::Format_RGB32,
        [](void *data) { delete[] static_cast<uchar *>(data); }, buffer);
    frame.setDevicePixelRatio(ratio);
    int sizeParam[2] = {size.width(), size.height()};
    size_t strideParam = size_t(stride);
    int block = 0;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, sizeParam},
                                 {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char *>("bgr0")},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &strideParam},
                                 {MPV_RENDER_PARAM_SW_POINTER, buffer},
                                 {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv_render_context_render(m_context, params) < 0)
        return;
    // "bgr0" leaves the fourth byte undefined; RGB32 wants it opaque.
    for (int y = 0; y < size.height(); ++y) {
        auto *row = reinterpret_cast<quint32 *>(buffer + size_t(y) * size_t(stride));
        for (int x = 0; x < size.width(); ++x)
            row[x] |= 0xff000000u;
    }
    m_frame = frame;
    ++m_framesRendered;
    update();
    emit frameRendered();
}

void MpvSwRenderItem::paint(QPainter *painter)
{
    if (m_frame.isNull() || !m_context)
        return; // the fill colour leaves it black
    painter->drawImage(QRectF(0, 0, width(), height()), m_frame);
}
