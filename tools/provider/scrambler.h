#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The service side of the player's scrambled requests. Requests carry their two marker
// characters (head length P, filler count N) in front; replies carry them at the end.
class Scrambler
{
public:
    // The stock order, shared with the player's .env.
    static constexpr const char *defaultAlphabet =
        "Qm3ZaT7xKp1LbV9cNw5RdY2eHs8FfJ4gUt0XhC6iGrBjEvMkOqSlDnAoPyIuWz";

    explicit Scrambler(QByteArray alphabet = defaultAlphabet);

    // True when the alphabet holds 62 distinct letters and digits.
    static bool isValidAlphabet(const QByteArray &alphabet);

    // Decodes a request text (markers first) to the bytes its Base64 carries.
    std::optional<QByteArray> decodeRequest(const QByteArray &text) const;
    // Encodes bytes in the request layout; the tests use it to play the player's part.
    QByteArray encodeRequest(const QByteArray &payload) const;
    // Encodes bytes in the reply layout (markers last).
    QByteArray encodeReply(const QByteArray &payload) const;
    // Decodes a reply text, as the player does.
    std::optional<QByteArray> decodeReply(const QByteArray &text) const;

private:
    QByteArray filler(int count) const;
    int position(char c) const;

    QByteArray m_alphabet{};
};
