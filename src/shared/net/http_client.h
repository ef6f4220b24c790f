#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QNetworkAccessManager;

// The outcome of one request. `ok` is false on a connection failure or a status outside
// 200 to 299; the body is kept either way for diagnostics.
struct HttpResult
{
    bool ok{false};
    int status{0};
    QByteArray body;
    QString error;

    // The body as a JSON object, or nothing when it is not one.
    std::optional<QJsonObject> jsonObject() const;
};

// An HTTP client with default options: no base address, no time-outs, no extra headers;
// bodies given as maps go out as JSON. Each repository owns one.
class HttpClient
{
public:
    HttpClient();
    ~HttpClient();

    QCoro::Task<HttpResult> get(const QUrl &url);
    QCoro::Task<HttpResult> postJson(const QUrl &url, const QJsonObject &body);

    QNetworkAccessManager *manager() const { return m_manager.get(); }

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
};
