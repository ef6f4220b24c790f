#include "shared/net/http_client.h"

#include "shared/utils/logging.h"

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>

namespace {

// The most a reply's body is copied by in one turn of the event loop.
constexpr qint64 bodySlice = qint64(1) << 20;

QCoro::Task<HttpResult> finish(QNetworkReply *reply, std::chrono::milliseconds timeLimit)
{
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> guard(
        reply, [](QNetworkReply *r) { r->deleteLater(); });
    // The timer belongs to the reply, so it goes with it.
    bool timedOut = false;
    if (timeLimit.count() > 0) {
        auto *timer = new QTimer(reply);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, reply, [reply, &timedOut] {
            timedOut = true;
            reply->abort();
        });
        // Headers or body bytes: the server answers, the rest may take as long as it takes.
        QObject::connect(reply, &QNetworkReply::metaDataChanged, timer, &QTimer::stop);
        QObject::connect(reply, &QIODevice::readyRead, timer, &QTimer::stop);
        QObject::connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
        timer->start(timeLimit);
    }
    // The body is taken as it arrives into a buffer sized from Content-Length: copying a list
    // of tens of megabytes out of the reply happens on this (the interface) thread, so it is
    // spread over the download instead of done in one go at the end, and the buffer never
    // regrows. Each turn of the event loop copies at most one slice; what is left waits for the
    // next turn, so frames are drawn between the slices however much has piled up meanwhile.
    QByteArray body;
    const auto takeSlice = [reply, &body] {
        const qint64 available = std::min(reply->bytesAvailable(), bodySlice);
        if (available <= 0)
            return;
        const qsizetype at = body.size();
        body.resize(at + qsizetype(available));
        const qint64 read = reply->read(body.data() + at, available);
        body.resize(at + qsizetype(std::max<qint64>(read, 0)));
    };
    auto *nextSlice = new QTimer(reply);
    nextSlice->setSingleShot(true);
    const auto takeAvailable = [reply, nextSlice, takeSlice] {
        takeSlice();
        if (reply->bytesAvailable() > 0)
            nextSlice->start(0);
    };
    QObject::connect(nextSlice, &QTimer::timeout, reply, takeAvailable);
    const QMetaObject::Connection sized =
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, &body] {
            const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (length > 0 && length <= qint64(256) << 20) // a larger claim is not trusted up front
                body.reserve(qsizetype(length));
        });
    const QMetaObject::Connection arriving =
        QObject::connect(reply, &QIODevice::readyRead, reply, takeAvailable);
    co_await reply;
    QObject::disconnect(sized);
    QObject::disconnect(arriving);
    delete nextSlice;
    // What the last turns left behind, still a slice per turn.
    for (;;) {
        takeSlice();
        if (reply->bytesAvailable() <= 0)
            break;
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
    HttpResult result;
    if (timedOut) {
        result.error = QStringLiteral("no answer within %1 ms").arg(timeLimit.count());
        qCInfo(lcNet, "%s: %s",
               qPrintable(reply->url().toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)),
               qPrintable(result.error));
        co_return result;
    }
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = std::move(body);
    if (reply->error() != QNetworkReply::NoError && result.status == 0) {
        result.error = reply->errorString();
        co_return result;
    }
    result.ok = result.status >= 200 && result.status <= 299;
    if (!result.ok)
        result.error = QStringLiteral("HTTP status %1").arg(result.status);
    co_return result;
}

} // namespace

std::optional<QJsonObject> HttpResult::jsonObject() const
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

HttpClient::HttpClient(std::chrono::milliseconds timeLimit)
    : m_manager(std::make_unique<QNetworkAccessManager>()), m_timeLimit(timeLimit)
{}

HttpClient::~HttpClient() = default;

QCoro::Task<HttpResult> HttpClient::get(const QUrl &url)
{
    QNetworkRequest request(url);
    co_return co_await finish(m_manager->get(request), m_timeLimit);
}

QCoro::Task<HttpResult> HttpClient::postJson(const QUrl &url, const QJsonObject &body)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    co_return co_await finish(m_manager->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)),
                              m_timeLimit);
}
