#pragma once

#include <utility>

// Holds a state holder's current immutable state. A new state is taken, and should be
// published, only when it differs from the held one.
template <typename State> class StateHolder
{
public:
    const State &state() const { return m_state; }

protected:
    explicit StateHolder(State initial = State{}) : m_state(std::move(initial)) {}

    // Returns true when `next` differs from the held state and has replaced it.
    bool replaceState(const State &next)
    {
        if (next == m_state)
            return false;
        m_state = next;
        return true;
    }

private:
    State m_state;
};
