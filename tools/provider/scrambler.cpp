/*
 * Turns payloads into the scrambled Base64 texts of the player's protocol and back. Each text
 * holds the Base64 split after a head of P characters, with N random alphabet characters pushed in
 * at that point, and P and N written as alphabet characters: in front for requests, at the end for
 * replies. Decoding reads the two markers, cuts the filler out and strictly decodes what is left.
 * A bad marker, a length that does not fit or bad Base64 gives nullopt.
 */
#include "scrambler.h"

#include <QSet>

#include <random>

namespace {

std::mt19937 &generator()
{
    // Each thread has its own engine, so server threads that draw at the same time share no
    // generator state.
    thread_local std::mt19937 engine{std::random_device{}()};
    return engine;
}

int draw(int from, int to)
{
    return std::uniform_int_distribution<int>(from, to)(generator());
}

std::optional<QByteArray> fromBase64(const QByteArray &text)
{
    // Strict decoding: a character outside Base64 rejects the whole text instead of being skipped.
    auto result = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

} // namespace

Scrambler::Scrambler(QByteArray alphabet) : m_alphabet(std::move(alphabet)) {}

bool Scrambler::isValidAlphabet(const QByteArray &alphabet)
{
    if (alphabet.size() != 62)
        return false;
    QSet<char> seen;
    for (char c : alphabet) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum || seen.contains(c))
            return false;
        seen.insert(c);
    }
    return true;
}

int Scrambler::position(char c) const
{
    // Returns -1 for a character not in the alphabet, and both decoders reject that.
    return int(m_alphabet.indexOf(c));
}

QByteArray Scrambler::filler(int count) const
{
    QByteArray out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.append(m_alphabet.at(draw(0, int(m_alphabet.size()) - 1)));
    return out;
}

std::optional<QByteArray> Scrambler::decodeRequest(const QByteArray &text) const
{
    if (text.size() < 3)
        return std::nullopt;
    const int head = position(text.at(0));
    const int fill = position(text.at(1));
    if (head < 0 || fill < 0)
        return std::nullopt;
    // Example: with head 3 and fill 2, the body "abcXYdef" decodes "abc" + "def".
    const QByteArray body = text.mid(2);
    if (head + fill > body.size())
        return std::nullopt;
    return fromBase64(body.left(head) + body.mid(head + fill));
}

QByteArray Scrambler::encodeRequest(const QByteArray &payload) const
{
    const QByteArray b64 = payload.toBase64();
    // The head is 2 to 43 and the fill is 0 to 61, so both are valid indexes into the 62-character
    // alphabet.
    const int head = draw(0, 41) + 2;
    const int fill = draw(0, 61);
    return QByteArray(1, m_alphabet.at(head)) + m_alphabet.at(fill) + b64.left(head) + filler(fill) +
           b64.mid(head);
}

QByteArray Scrambler::encodeReply(const QByteArray &payload) const
{
    const QByteArray b64 = payload.toBase64();
    // Keep a non-empty tail: the player treats an empty head or tail as no answer.
    const int maxHead = std::clamp(int(b64.size()) - 1, 2, 43);
    const int head = draw(2, maxHead);
    const int fill = draw(0, 61);
    return b64.left(head) + filler(fill) + b64.mid(head) + m_alphabet.at(head) + m_alphabet.at(fill);
}

std::optional<QByteArray> Scrambler::decodeReply(const QByteArray &text) const
{
    if (text.size() < 2)
        return std::nullopt;
    const int head = position(text.at(text.size() - 2));
    const int fill = position(text.at(text.size() - 1));
    if (head < 0 || fill < 0)
        return std::nullopt;
    const QByteArray body = text.left(text.size() - 2);
    const QByteArray first = body.left(head);
    const QByteArray rest = body.mid(head + fill);
    if (first.isEmpty() || rest.isEmpty())
        return std::nullopt;
    return fromBase64(first + rest);
}
