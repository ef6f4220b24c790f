#include "player/opened_ahead.h"

#include "platform/mpv/mpv_player.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace {

struct Kept
{
    QString key;
    QPointer<MpvPlayer> player;
};

Kept &kept()
{
    static Kept slot;
    return slot;
}

void drop()
{
    Kept &slot = kept();
    if (slot.player) {
        slot.player->release();
        slot.player->deleteLater();
    }
    slot = {};
}

void keep(const QString &key, const std::function<void(MpvPlayer &)> &open)
{
    drop();
    auto player = std::make_unique<MpvPlayer>();
    if (!player->isValid()) {
        player->release();
        return;
    }
    // Until its screen shows it, the engine decodes into a render context of its own (on the
    // OpenGL path the open waits the frame that makes it).
    player->keepDecodingUnseen(true);
    open(*player);
    kept() = {key, player.release()};
}

} // namespace

namespace OpenedAhead {

void open(const QString &key, const QString &address, const StreamHeaders &headers)
{
    keep(key, [&](MpvPlayer &player) { player.open(address, headers); });
}

void openFile(const QString &key, const QString &path)
{
    keep(key, [&](MpvPlayer &player) { player.openFile(path); });
}

MpvPlayer *take(const QString &key)
{
    Kept &slot = kept();
    if (!slot.player || slot.key != key) {
        drop();
        return nullptr;
    }
    MpvPlayer *player = slot.player;
    slot = {};
    player->keepDecodingUnseen(false);
    return player;
}

} // namespace OpenedAhead
