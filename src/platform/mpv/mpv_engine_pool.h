#pragma once

#include "platform/mpv/mpv_engine.h"

#include <memory>
#include <vector>

// Cores kept between players. Making a core and its render context costs about as much as
// opening a stream, so a player takes a ready core (stopped, its render context kept) and gives
// it back when it goes; the next player screen, preview or pre-buffered channel then pays only
// for its open. At most `kept` idle cores stay; the rest are let go.
class MpvEnginePool
{
public:
    static constexpr int kept = 2;

    static MpvEnginePool &shared();

    // A ready core made with these options: an idle one when there is one, else a new one.
    std::unique_ptr<MpvEngine> take(const MpvOptions &options);
    // Takes a core back: its file is stopped and what a player changed is set back. A released
    // core, one without a handle and one beyond `kept` are let go.
    void giveBack(std::unique_ptr<MpvEngine> engine);
    // Makes one core ahead of the first player, when none is idle.
    void prepare(const MpvOptions &options = MpvOptions::fromEnvironment());
    int idleCount() const { return int(m_idle.size()); }
    // Lets every idle core go (at the end of the program).
    void clear();

private:
    MpvEnginePool();

    std::vector<std::unique_ptr<MpvEngine>> m_idle;
};
