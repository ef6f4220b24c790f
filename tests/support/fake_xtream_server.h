#pragma once

#include "support/loopback_server.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

// A loopback stand-in for an Xtream Codes server ("/player_api.php", "/get.php") and the
// maker's service ("/api/<endpoint>"). Replies are set per action or endpoint before or while
// the server runs; every request is recorded.
class FakeXtreamServer
{
public:
    FakeXtreamServer();

    void start() { m_server.start(); }
    QString baseUrl() const { return m_server.baseUrl(); }
    QString serviceBaseUrl() const { return m_server.baseUrl() + QStringLiteral("/api/"); }

    // The reply to "/player_api.php" with this "action" ("" is the login).
    void setAction(const QString &action, const QByteArray &body, int status = 200);
    // The reply to "/api/<endpoint>".
    void setService(const QString &endpoint, const QByteArray &body, int status = 200);
    // Logins with other credentials get a refusal ("auth": 0, no "server_info").
    void setCredentials(const QString &username, const QString &password);
    void setM3u(const QByteArray &text) { setAction(QStringLiteral("#m3u"), text); }
    // The reply of "xmltv.php", counted as the action "#xmltv".
    void setGuide(const QByteArray &xml, int status = 200)
    {
        setAction(QStringLiteral("#xmltv"), xml, status);
    }

    // A login reply with the given expiry JSON value ("null", "\"1700000000\"", ...).
    // `maxConnections` is the raw JSON of "max_connections" (absent when empty).
    static QByteArray loginReply(const QByteArray &expDate, qint64 timestampNow, const QString &timeNow,
                                 const QByteArray &maxConnections = {});

    // Paths with their queries, in arrival order.
    QStringList requests() const;
    int count(const QString &action) const;
    // Bodies received by a service endpoint.
    QList<QByteArray> serviceBodies(const QString &endpoint) const;

private:
    struct Reply
    {
        QByteArray body;
        int status{200};
    };
    Reply reply(const QString &key) const;
    // A whole file served at a path, counted and answered as the action `key`.
    httplib::Server::Handler fileRoute(const QString &key, const char *contentType);

    LoopbackServer m_server;
    mutable QMutex m_mutex;
    QHash<QString, Reply> m_replies;
    QString m_username;
    QString m_password;
    QStringList m_requests;
    QHash<QString, int> m_counts;
    QHash<QString, QList<QByteArray>> m_bodies;
};
