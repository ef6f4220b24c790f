#pragma once

#include <atomic>
#include <future>

// Holds the replies of a loopback server's handlers until the test opens it, so that a test
// can act while a request is on its way. Handlers call wait(); the test watches arrived().
// Declare it after the server it holds: it opens on destruction, before the server stops.
class ReplyGate
{
public:
    ReplyGate() : m_opened(m_open.get_future().share()) {}
    ~ReplyGate() { open(); }
    ReplyGate(const ReplyGate &) = delete;
    ReplyGate &operator=(const ReplyGate &) = delete;

    // Called on the server's thread.
    void wait()
    {
        ++m_arrived;
        m_opened.wait();
    }
    void open()
    {
        if (!m_isOpen.exchange(true))
            m_open.set_value();
    }
    int arrived() const { return m_arrived; }

private:
    std::promise<void> m_open;
    std::shared_future<void> m_opened;
    std::atomic<int> m_arrived{0};
    std::atomic<bool> m_isOpen{false};
};
