/*
 * Sets up the handlers of a fake Xtream server on a loopback HTTP server. Three GET routes and one
 * POST route each record the request in one list and count it under a key, then answer with the
 * reply stored for that key, or a 404 "not here" when none is set. The login route also checks
 * credentials once a username is set, and the POST route keeps every body per endpoint. One mutex
 * guards all these tables, because handlers run off the test's thread while the test reads and
 * changes them.
 */
#include "fake_xtream_server.h"

#include <QMutexLocker>

FakeXtreamServer::FakeXtreamServer()
{
    auto &routes = m_server.routes();
    routes.Get("/player_api.php", [this](const httplib::Request &request, httplib::Response &response) {
        const QString action = QString::fromStdString(request.get_param_value("action"));
        // The recorded line rebuilds the query from httplib's parsed parameter map, in the map's
        // order rather than the order sent, each pair followed by '&'; for example, action=x gives
        // "/player_api.php?action=x&".
        QString line = QString::fromStdString(request.path) + QLatin1Char('?');
        for (const auto &[key, value] : request.params)
            line += QString::fromStdString(key) + QLatin1Char('=') + QString::fromStdString(value) +
                    QLatin1Char('&');
        {
            QMutexLocker lock(&m_mutex);
            m_requests << line;
            // A missing action counts under the empty key, which is the login.
            ++m_counts[action];
        }
        // The check comes after recording, so refused requests still show in requests() and
        // count().
        bool refused = false;
        {
            QMutexLocker lock(&m_mutex);
            // Nothing is refused while no username is set; once one is, a request to any action
            // whose username or password differs gets the refusal.
            refused = !m_username.isEmpty() &&
                      (QString::fromStdString(request.get_param_value("username")) != m_username ||
                       QString::fromStdString(request.get_param_value("password")) != m_password);
        }
        if (refused) {
            // The refusal takes the place of any reply stored for the action.
            response.set_content(R"({"user_info":{"auth":0}})", "application/json");
            return;
        }
        const Reply r = reply(action);
        response.status = r.status;
        response.set_content(r.body.toStdString(), "application/json");
    });
    routes.Get("/get.php", fileRoute(QStringLiteral("#m3u"), "audio/x-mpegurl"));
    routes.Get("/xmltv.php", fileRoute(QStringLiteral("#xmltv"), "application/xml"));
    // The pattern captures one word after /api/. The body is kept under that bare endpoint, while
    // counts and replies use "api/<endpoint>", which matches the key setService stores under.
    routes.Post(R"(/api/(\w+))", [this](const httplib::Request &request, httplib::Response &response) {
        const QString endpoint = QString::fromStdString(request.matches[1]);
        {
            QMutexLocker lock(&m_mutex);
            // Only the path is recorded here, without a query.
            m_requests << QString::fromStdString(request.path);
            ++m_counts[QStringLiteral("api/") + endpoint];
            m_bodies[endpoint] << QByteArray::fromStdString(request.body);
        }
        const Reply r = reply(QStringLiteral("api/") + endpoint);
        response.status = r.status;
        response.set_content(r.body.toStdString(), "application/json");
    });
}

void FakeXtreamServer::setAction(const QString &action, const QByteArray &body, int status)
{
    QMutexLocker lock(&m_mutex);
    m_replies.insert(action, Reply{body, status});
}

void FakeXtreamServer::setCredentials(const QString &username, const QString &password)
{
    QMutexLocker lock(&m_mutex);
    m_username = username;
    m_password = password;
}

void FakeXtreamServer::setService(const QString &endpoint, const QByteArray &body, int status)
{
    QMutexLocker lock(&m_mutex);
    m_replies.insert(QStringLiteral("api/") + endpoint, Reply{body, status});
}

FakeXtreamServer::Reply FakeXtreamServer::reply(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    // A key with no stored reply gets 404 with the body "not here", sent with the route's content
    // type like any other reply.
    return m_replies.value(key, Reply{QByteArrayLiteral("not here"), 404});
}

QByteArray FakeXtreamServer::loginReply(const QByteArray &expDate, qint64 timestampNow,
                                        const QString &timeNow, const QByteArray &maxConnections)
{
    // With maxConnections "3", user_info ends in ,"max_connections":3. Both expDate and
    // maxConnections are spliced in raw, so each must already be a JSON value.
    const QByteArray limit =
        maxConnections.isEmpty() ? QByteArray() : QByteArrayLiteral(R"(,"max_connections":)") + maxConnections;
    return QByteArrayLiteral(R"({"user_info":{"username":"u","status":"Active","exp_date":)") + expDate + limit +
           QByteArrayLiteral(R"(},"server_info":{"url":"x","timestamp_now":)") +
           QByteArray::number(timestampNow) + QByteArrayLiteral(R"(,"time_now":")") + timeNow.toUtf8() +
           QByteArrayLiteral(R"("}})");
}

QStringList FakeXtreamServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

int FakeXtreamServer::count(const QString &action) const
{
    QMutexLocker lock(&m_mutex);
    // Zero for a key that was never requested.
    return m_counts.value(action);
}

QList<QByteArray> FakeXtreamServer::serviceBodies(const QString &endpoint) const
{
    QMutexLocker lock(&m_mutex);
    return m_bodies.value(endpoint);
}

httplib::Server::Handler FakeXtreamServer::fileRoute(const QString &key, const char *contentType)
{
    // The key is captured by value but contentType as a raw pointer, so the string it points to
    // must outlive the server, as the literals passed in the constructor do.
    return [this, key, contentType](const httplib::Request &request, httplib::Response &response) {
        {
            QMutexLocker lock(&m_mutex);
            m_requests << QString::fromStdString(request.path);
            ++m_counts[key];
        }
        const Reply r = reply(key);
        response.status = r.status;
        response.set_content(r.body.toStdString(), contentType);
    };
}
