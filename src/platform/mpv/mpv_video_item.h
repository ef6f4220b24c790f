#pragma once

#include "platform/mpv/mpv_player.h"
#include "platform/mpv/screen_saver_inhibitor.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class MpvSwRenderItem;
class MpvGlRenderItem;

// The video view: shows a player's picture fitted inside the item on black, centred, with the
// subtitles libmpv draws (white on 45 % black, at subtitleSize). It draws through OpenGL when the
// scene graph runs on OpenGL and through libmpv's software renderer otherwise. While the player
// plays and the view is visible the display is kept awake. Full screen is the window's own.
class MpvVideoItem : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MpvPlayer *player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(double subtitleSize READ subtitleSize WRITE setSubtitleSize NOTIFY subtitleStyleChanged)
    Q_PROPERTY(int subtitleMarginX READ subtitleMarginX WRITE setSubtitleMarginX NOTIFY subtitleStyleChanged)
    Q_PROPERTY(int subtitleMarginY READ subtitleMarginY WRITE setSubtitleMarginY NOTIFY subtitleStyleChanged)
    Q_PROPERTY(bool fullScreen READ isFullScreen NOTIFY fullScreenChanged)
    Q_PROPERTY(bool keepingAwake READ isKeepingAwake NOTIFY keepingAwakeChanged)
    Q_PROPERTY(QString renderPath READ renderPath NOTIFY renderPathChanged)

public:
    explicit MpvVideoItem(QQuickItem *parent = nullptr);
    ~MpvVideoItem() override;

    MpvPlayer *player() const { return m_player; }
    void setPlayer(MpvPlayer *player);
    double subtitleSize() const { return m_subtitleSize; }
    void setSubtitleSize(double size);
    int subtitleMarginX() const { return m_subtitleMarginX; }
    void setSubtitleMarginX(int margin);
    int subtitleMarginY() const { return m_subtitleMarginY; }
    void setSubtitleMarginY(int margin);
    bool isFullScreen() const;
    bool isKeepingAwake() const { return m_inhibitor.isActive(); }
    // "opengl", "software" or "" before the item is in a window.
    QString renderPath() const;

    Q_INVOKABLE void enterFullScreen();
    Q_INVOKABLE void exitFullScreen();
    Q_INVOKABLE void toggleFullScreen();

    // The software path's last frame (null on the OpenGL path).
    QImage lastFrame() const;
    // Frames drawn by this view's render path so far, on either path.
    int framesRendered() const;
    MpvSwRenderItem *softwareRenderer() const { return m_swItem; }

signals:
    void playerChanged();
    void subtitleStyleChanged();
    void fullScreenChanged();
    void keepingAwakeChanged();
    void renderPathChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void setWindow(QQuickWindow *window);
    void createRenderItem();
    void updateTarget();
    void applySubtitleStyle();
    void updateKeepAwake();
    void detachPlayer();

    QPointer<MpvPlayer> m_player;
    QPointer<QQuickWindow> m_window;
    MpvSwRenderItem *m_swItem{nullptr};
    MpvGlRenderItem *m_glItem{nullptr};
    double m_subtitleSize{40.0};
    int m_subtitleMarginX{16};
    int m_subtitleMarginY{24};
    QSize m_normalMinimum;
    // This view put the window in full screen: it takes it out again when it leaves the window.
    bool m_enteredFullScreen{false};
    QSize m_normalMaximum;
    ScreenSaverInhibitor m_inhibitor;
    QList<QMetaObject::Connection> m_playerConnections;
};
