// The reply descrambler on arbitrary texts, and on well-formed replies of arbitrary JSON
// texts: a malformed reply may only be refused with ScrambleError, and a reply laid out by
// the service's rules must give back exactly the value it carries.
#include "fuzz_check.h"

#include "repositories/data_encode/data_encode_repository.h"
#include "shared/config/settings.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

const DataEncodeRepository &scrambler()
{
    static const DataEncodeRepository repository(QString::fromLatin1(Settings::defaultAlphabet));
    return repository;
}

void decodeAnything(const QString &reply)
{
    try {
        const std::optional<QJsonValue> value = scrambler().customDecode(reply);
        if (value)
            FUZZ_REQUIRE(!value->isUndefined(), "a decoded reply is a JSON value");
    } catch (const ScrambleError &) {
    }
}

// The text as a JSON text value, laid out as the service sends it: head, filler, rest of the
// Base64, then the two markers.
void decodeWellFormed(FuzzInput &input)
{
    const uint8_t headChoice = input.byte();
    const uint8_t fillerChoice = input.byte();
    const QString text = QString::fromUtf8(input.rest(), qsizetype(input.restSize()));
    QByteArray payload = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    payload = payload.mid(1, payload.size() - 2); // the text value without the array around it
    const QString base64 = QString::fromLatin1(payload.toBase64());
    const QString &alphabet = scrambler().alphabet();
    const qsizetype head = 1 + headChoice % std::min<qsizetype>(61, base64.size() - 1);
    const qsizetype filler = fillerChoice % 62;
    QString filling;
    for (qsizetype i = 0; i < filler; ++i)
        filling += alphabet.at((headChoice + 7 * i) % alphabet.size());
    const QString reply =
        base64.left(head) + filling + base64.mid(head) + alphabet.at(head) + alphabet.at(filler);
    std::optional<QJsonValue> value;
    try {
        value = scrambler().customDecode(reply);
    } catch (const ScrambleError &error) {
        std::fprintf(stderr, "refused: %s\n", error.what());
    }
    FUZZ_REQUIRE(value && value->isString() && value->toString() == text,
                 "a well-formed reply gives back its value");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    if (input.byte() % 2 == 0)
        decodeAnything(QString::fromUtf8(input.rest(), qsizetype(input.restSize())));
    else
        decodeWellFormed(input);
    return 0;
}
