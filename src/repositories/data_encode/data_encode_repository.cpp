/*
 * Scrambles request texts and descrambles reply texts using a 62-character alphabet held by each
 * instance. customEncode Base64-encodes the UTF-8 text, picks a random head length and filler
 * length, and writes their two alphabet characters in front, then the head, random filler from
 * randomString, and the rest. customDecode reads the two marker characters from the end of a reply
 * and cuts the filler out. It then decodes the Base64 back to text and parses it as one JSON
 * value, throwing ScrambleError on any malformed step.
 */
#include "repositories/data_encode/data_encode_repository.h"

#include "shared/config/registry.h"
#include "shared/config/settings.h"
#include "shared/utils/base64_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

namespace {

// QJsonDocument only reads arrays and objects at the top; wrapping the text in a one-element
// array lets any JSON value through.
QJsonValue parseJsonValue(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + QByteArray("]"), &error);
    // Example: the text 42 is read as [42], whose single element is returned; the text 1,2 gives
    // two elements and is rejected, as is empty text, which gives an empty array.
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        throw ScrambleError("reply payload is not JSON");
    return document.array().first();
}

} // namespace

DataEncodeRepository::DataEncodeRepository(Registry &registry)
    : DataEncodeRepository(registry.get<Settings>().scramblerAlphabet)
{}

DataEncodeRepository::DataEncodeRepository(QString alphabet) : m_alphabet(std::move(alphabet))
{
    // Start-up refuses a bad alphabet already; this keeps a mistyped one in a test or tool from
    // producing texts the service cannot read.
    if (!Settings::isValidAlphabet(m_alphabet))
        throw std::invalid_argument("scrambler alphabet must hold the 62 letters and digits, each once");
}

QString DataEncodeRepository::customEncode(const QString &text) const
{
    const QString base64 = QString::fromLatin1(text.toUtf8().toBase64());
    auto *random = QRandomGenerator::global();
    // bounded(42) yields 0..41, so the head is 2..43 characters and the filler 0..61; both stay
    // below 62, so at() is always in range for a valid alphabet.
    const int headLength = int(random->bounded(42)) + 2;
    const int fillerLength = int(random->bounded(62));
    QString result;
    result.reserve(base64.size() + fillerLength + 2);
    result += m_alphabet.at(headLength);
    result += m_alphabet.at(fillerLength);
    // When the Base64 is shorter than the head, left() takes all of it and mid() adds nothing, so
    // the filler ends the text.
    result += base64.left(headLength);
    result += randomString(fillerLength);
    result += base64.mid(headLength);
    return result;
}

std::optional<QJsonValue> DataEncodeRepository::customDecode(const QString &reply) const
{
    const qsizetype length = reply.size();
    if (length < 2)
        throw ScrambleError("reply too short for its markers");
    // Example: a reply ending in the alphabet characters at positions 3 and 5 has a 3-character
    // head, then 5 filler characters that are skipped, then the rest up to the markers.
    const qsizetype headLength = m_alphabet.indexOf(reply.at(length - 2));
    const qsizetype fillerLength = m_alphabet.indexOf(reply.at(length - 1));
    if (headLength < 0 || fillerLength < 0)
        throw ScrambleError("reply markers are not alphabet characters");
    const QStringView body = QStringView(reply).left(length - 2);
    if (headLength > body.size() || headLength + fillerLength > body.size())
        throw ScrambleError("reply markers point past its end");
    const QStringView head = body.left(headLength);
    const QStringView tail = body.mid(headLength + fillerLength);
    // An empty head or rest, for example a reply of only markers and filler, gives no value
    // instead of an error.
    if (head.isEmpty() || tail.isEmpty())
        return std::nullopt;
    const auto text = Base64Text::decodeText(head.toString() + tail.toString());
    if (!text)
        throw ScrambleError("reply payload is not Base64 of UTF-8 text");
    return parseJsonValue(*text);
}

QString DataEncodeRepository::randomString(int count) const
{
    QString result;
    // qMax keeps a negative count from reaching reserve(); the loop then runs zero times and the
    // result is empty.
    result.reserve(qMax(count, 0));
    auto *random = QRandomGenerator::global();
    for (int i = 0; i < count; ++i)
        result += m_alphabet.at(int(random->bounded(int(m_alphabet.size()))));
    return result;
}
