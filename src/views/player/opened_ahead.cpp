#include "player/opened_ahead.h"

#include "platform/mpv/mpv_player.h"

#include <QPointer>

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

} // namespace

namespace OpenedAhead {

void keep(const QString &key, MpvPlayer *player)
{
    drop();
    kept() = {key, player};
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
    return player;
}

} // namespace OpenedAhead
