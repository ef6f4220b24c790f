#pragma once

#include <QString>

#include <httplib.h>

#include <memory>
#include <thread>

// A real HTTP server on 127.0.0.1 with a port chosen by the system. Add routes through
// routes() before start(); the server runs on its own thread until destroyed.
class LoopbackServer
{
public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    httplib::Server &routes() { return *m_server; }
    void start();
    void stop();

    int port() const { return m_port; }
    // "http://127.0.0.1:PORT" without a trailing slash.
    QString baseUrl() const;

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port{0};
};
