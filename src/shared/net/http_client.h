#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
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

// An HTTP client with default options: no base address, no extra headers; bodies given as
// maps go out as JSON. Each repository owns one.
//
// A request fails when the connection and the first byte of the reply take longer than the
// time limit together (a server that accepts the connection and never answers); once the
// reply has begun, a long body is read to its end. A limit of zero waits for ever.
//
// A request out when the client goes never completes: what waits for it is its owner's.
class HttpClient
{
public:
    static constexpr std::chrono::milliseconds defaultTimeLimit{15000};

    explicit HttpClient(std::chrono::milliseconds timeLimit = defaultTimeLimit);
    ~HttpClient();

    std::chrono::milliseconds timeLimit() const { return m_timeLimit; }

    QCoro::Task<HttpResult> get(const QUrl &url);
    // A body too large to hold: asked for without a content encoding, and handed to `onPiece`
    // in pieces as it arrives (only when the status is 2xx), never kept (the result's body
    // stays empty). A server that encodes it anyway passes its encoded bytes on.
    QCoro::Task<HttpResult> getInPieces(const QUrl &url, std::function<void(QByteArray)> onPiece);
    QCoro::Task<HttpResult> postJson(const QUrl &url, const QJsonObject &body);

    QNetworkAccessManager *manager() const { return m_manager.get(); }

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
    std::chrono::milliseconds m_timeLimit;
};
