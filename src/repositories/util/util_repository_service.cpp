#include "repositories/data_encode/data_encode_repository.h"
#include "repositories/util/service_api.h"
#include "repositories/util/util_repository.h"
#include "shared/config/settings.h"

#include <QJsonDocument>

#include <exception>

QCoro::Task<bool> UtilRepository::changePinCode(QString pin)
{
    try {
        const ServiceApi api(m_settings.serviceBaseUrl);
        const QJsonObject payload = ServiceApi::pinReportPayload(m_session.deviceAddress, pin);
        const QString scrambled = m_dataEncode.customEncode(
            QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact)));
        const HttpResult result = co_await m_http.postJson(api.endpointUrl(ServiceApi::changeParentPin),
                                                           ServiceApi::scrambledBody(scrambled));
        if (!result.ok)
            co_return false;
        const auto reply = result.jsonObject();
        if (!reply)
            co_return false;
        const QJsonValue data = reply->value(QStringLiteral("data"));
        if (data.isNull() || data.isUndefined() || !data.isString())
            co_return false;
        // The service's answer carries nothing we use, but it must be a well-formed reply; a
        // reply whose head or rest is empty decodes to nothing and still counts.
        m_dataEncode.customDecode(data.toString());
        co_return true;
    } catch (const std::exception &) {
        co_return false;
    }
}
