#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>
#include <stdexcept>

class Registry;

// A reply text that cannot be descrambled: bad markers, bad Base64, bad UTF-8 or bad JSON.
class ScrambleError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The scrambler shared with the maker's service. A scrambled text is the Base64 form of the
// payload with N filler characters inserted after its first P characters; two alphabet
// characters (positions P and N) mark the split. Requests carry the markers in front, replies
// at the end, so the two directions are not inverses of each other.
class DataEncodeRepository
{
public:
    explicit DataEncodeRepository(Registry &registry); // alphabet from Settings
    explicit DataEncodeRepository(QString alphabet);

    const QString &alphabet() const { return m_alphabet; }

    // Scrambles `text` in the request layout: markers, head, filler, rest.
    QString customEncode(const QString &text) const;

    // Descrambles a reply (head, filler, rest, markers) and parses it as JSON. Returns nothing
    // when the head or the rest is empty; throws ScrambleError when the text is malformed.
    std::optional<QJsonValue> customDecode(const QString &reply) const;

    // `count` characters drawn uniformly from the alphabet.
    QString randomString(int count) const;

private:
    QString m_alphabet;
};
