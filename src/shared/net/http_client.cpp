#include "shared/net/http_client.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

QCoro::Task<HttpResult> finish(QNetworkReply *reply)
{
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> guard(
        reply, [](QNetworkReply *r) { r->deleteLater(); });
    co_await reply;
    HttpResult result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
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

HttpClient::HttpClient() : m_manager(std::make_unique<QNetworkAccessManager>()) {}

HttpClient::~HttpClient() = default;

QCoro::Task<HttpResult> HttpClient::get(const QUrl &url)
{
    QNetworkRequest request(url);
    co_return co_await finish(m_manager->get(request));
}

QCoro::Task<HttpResult> HttpClient::postJson(const QUrl &url, const QJsonObject &body)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    co_return co_await finish(m_manager->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
}
