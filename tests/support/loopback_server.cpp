#include "loopback_server.h"

#include <chrono>
#include <stdexcept>

LoopbackServer::LoopbackServer() : m_server(std::make_unique<httplib::Server>())
{
    // Idle keep-alive connections would otherwise hold stop() for seconds.
    m_server->set_keep_alive_max_count(1);
}

LoopbackServer::~LoopbackServer()
{
    stop();
}

void LoopbackServer::start()
{
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("loopback server: cannot bind 127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // Returns only once the loop runs, so a request sent right after start() finds it listening.
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void LoopbackServer::stop()
{
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

QString LoopbackServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}
