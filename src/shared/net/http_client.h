#pragma once

#include "shared/net/http_limits.h"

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
// first-byte limit together (a server that accepts the connection and never answers), when
// the reply, once begun, stalls (less than a kilobyte within the stall limit), and when its
// body grows past the size limit of its kind (a list, or any other answer). Each failure's
// error says in words what was refused.
//
// A request out when the client goes never completes: what waits for it is its owner's.
class HttpClient
{
public:
    // The size limit a reply is held to.
    enum class Reply { answer, list };
    // What the receiver of a body in pieces can take: more, nothing for now (the rest stays
    // in the network until it can), or nothing more at all (the request is ended).
    enum class Room { ready, full, closed };

    explicit HttpClient(HttpLimits limits = {});
    ~HttpClient();

    const HttpLimits &limits() const { return m_limits; }

    QCoro::Task<HttpResult> get(const QUrl &url, Reply kind = Reply::answer);
    // A body too large to hold (a list): asked for without a content encoding, and handed to
    // `onPiece` in pieces as it arrives (only when the status is 2xx), never kept (the result's
    // body stays empty). A server that encodes it anyway passes its encoded bytes on. `room`,
    // when given, is asked before each piece; while it says full, no time limit runs.
    QCoro::Task<HttpResult> getInPieces(const QUrl &url, std::function<void(QByteArray)> onPiece,
                                        std::function<Room()> room = {});
    QCoro::Task<HttpResult> postJson(const QUrl &url, const QJsonObject &body);

    QNetworkAccessManager *manager() const { return m_manager.get(); }

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
    HttpLimits m_limits;
};
