#pragma once

#include "platform/mpv/mpv_engine.h"

#include <memory>
#include <vector>

// Cores made ahead of the players. Making a core and its render context costs about as much as
// opening a stream, so a player takes one that is ready (made, with a software render context
// when the views draw through the software path) and the pool makes the next one while the
// program is idle; an open then costs only the open. A core that has played a file is not
// handed out again: one that plays file after file keeps memory of each (about 2–3 MB a file,
// measured with mpv 0.35), so it is let go when its player goes. At most `kept` cores wait.
class MpvEnginePool
{
public:
    static constexpr int kept = 2;

    static MpvEnginePool &shared();

    // A ready core made with these options: a waiting one when there is one, else a new one.
    std::unique_ptr<MpvEngine> take(const MpvOptions &options);
    // Takes a core back from a player that goes: one that never started a file waits for the next
    // player; any other is let go, and a new one is made on the loop's next turn.
    void giveBack(std::unique_ptr<MpvEngine> engine);
    // Makes a core ahead of the next player, unless one with these options waits already.
    void prepare(const MpvOptions &options = MpvOptions::fromEnvironment());
    int idleCount() const { return int(m_idle.size()); }
    // Lets every waiting core go (at the end of the program).
    void clear();
    // A view drew through the software path: cores made from now on bring a software context.
    void setDrawsInSoftware(bool software) { m_software = software; }

private:
    MpvEnginePool();

    std::vector<std::unique_ptr<MpvEngine>> m_idle;
    bool m_software{false};
    bool m_prepareQueued{false};
};
