#pragma once

#include "platform/mpv/mpv_player.h"
#include "shared/config/registry.h"
#include "shared/utils/app_shell.h"
#include "shared/utils/stream_address.h"

// The notice for an open the player refused for its address (a playlist entry or template
// naming a local file or another non-network scheme). Once per address a screen asks for: the
// watchdog's retries ask for it again.
class RefusedOpenNotice
{
public:
    void check(Registry &registry, const MpvPlayer &player)
    {
        if (!player.refused() || player.requestedAddress() == m_shownFor)
            return;
        m_shownFor = player.requestedAddress();
        if (registry.isRegistered<AppShell>())
            registry.get<AppShell>().showToast(StreamAddress::refusedMessage(), ToastOptions{width});
    }

private:
    static constexpr int width = 520;
    QString m_shownFor;
};
