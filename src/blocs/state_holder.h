#pragma once

#include <QObject>

#include <type_traits>
#include <utility>

// A holder without a change notice: its listeners read the whole state.
struct NoNotice
{};

// Holds a state holder's current immutable state and publishes the changes. `Holder` is the
// QObject deriving from this; it declares the signal `stateChanged(const State &)`, or
// `stateChanged(const State &, const Notice &)` when it says what each publication changed.
template <typename Holder, typename State, typename Notice = NoNotice> class StateHolder
{
public:
    const State &state() const { return m_state; }

protected:
    explicit StateHolder(State initial = State{}) : m_state(std::move(initial)) {}

    // Takes `next` and publishes it when it differs from the held state; true when published.
    bool publish(State next, const Notice &notice = Notice{})
    {
        if (next == m_state)
            return false;
        m_state = std::move(next);
        auto &holder = static_cast<Holder &>(*this);
        if constexpr (std::is_same_v<Notice, NoNotice>)
            emit holder.stateChanged(m_state);
        else
            emit holder.stateChanged(m_state, notice);
        return true;
    }

private:
    State m_state;
};
