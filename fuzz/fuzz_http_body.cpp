// A reply's body as the HTTP client takes it: cut into pieces, held to its size limit, and
// decoded by its content encoding. The bytes are sent as they are, or compressed first (gzip,
// zlib, raw deflate, several gzip members) and then perhaps damaged, so that the inflating is
// reached with streams that are whole, cut short, altered or followed by other bytes. Whatever
// the bytes, the body never passes its limit or its inflation ratio, is refused for its size
// exactly when it is larger than the limit however it is cut, and a whole compressed body comes
// back as it was when the limits allow it.
#include "fuzz_check.h"

#include "shared/net/http_body.h"

#include <QByteArray>

#include <zlib.h>

namespace {

enum class Wire { identity, gzip, zlib, raw, xgzip, twoMembers, asGiven, unsupported, count };

// The payload compressed with zlib's own deflate: `windowBits` picks gzip (31), zlib (15) or
// raw deflate (-15).
QByteArray compressed(const QByteArray &payload, int windowBits, int level)
{
    z_stream zip{};
    FUZZ_REQUIRE(deflateInit2(&zip, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) == Z_OK,
                 "deflate starts");
    QByteArray out(qsizetype(deflateBound(&zip, uLong(payload.size()))), '\0');
    zip.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(payload.constData()));
    zip.avail_in = uInt(payload.size());
    zip.next_out = reinterpret_cast<Bytef *>(out.data());
    zip.avail_out = uInt(out.size());
    FUZZ_REQUIRE(deflate(&zip, Z_FINISH) == Z_STREAM_END, "deflate ends");
    out.resize(out.size() - qsizetype(zip.avail_out));
    deflateEnd(&zip);
    return out;
}

struct Taken
{
    bool refused{false};
    qint64 taken{0};
    QByteArray kept;
};

// Takes the bytes as the client does, `size` at a time: kept, or only counted when handed on.
Taken take(const QByteArray &bytes, qsizetype size, const HttpBody::Limits &limits, bool keep)
{
    HttpBody body(limits);
    Taken out;
    for (qsizetype at = 0; at < bytes.size(); at += size) {
        const QByteArrayView piece = QByteArrayView(bytes).sliced(at, std::min(size, bytes.size() - at));
        if (!body.fits(piece.size())) {
            out.refused = true;
            break;
        }
        if (keep)
            body.keep(piece);
        else
            body.passOn(piece.size());
        FUZZ_REQUIRE(body.taken() <= limits.largest, "what is taken stays within the limit");
    }
    out.taken = body.taken();
    out.kept = body.takeKept();
    return out;
}

bool withinRatio(qint64 inflated, qint64 compressedSize, const HttpBody::Limits &limits)
{
    return inflated <= limits.ratioFrom || inflated / std::max<qint64>(compressedSize, 1) <= limits.ratio;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const auto wire = Wire(input.byte() % uint8_t(Wire::count));
    const qsizetype pieceSize = 1 + input.byte() % 64;
    // Small limits, so that bodies of a few kilobytes reach them; 0 now and then, past any body.
    const uint8_t limitHigh = input.byte();
    const uint8_t limitLow = input.byte();
    HttpBody::Limits limits;
    limits.largest = limitHigh == 0 ? qint64(1) << 30 : qint64(limitHigh) * 97 + limitLow;
    limits.ratioFrom = qint64(input.byte()) * 64;
    limits.ratio = 1 + input.byte() % 64;
    const uint8_t repeat = 1 + input.byte() % 32;
    // 0: left whole; 1: a byte altered; 2: cut short; 3: other bytes after it.
    const uint8_t damage = input.byte() % 4;
    const uint8_t where = input.byte();
    const uint8_t level = input.byte() % 10;

    QByteArray payload(input.rest(), qsizetype(input.restSize()));
    payload = payload.repeated(repeat);

    QByteArray bytes;
    QByteArrayView encoding;
    bool compressedWire = true;
    switch (wire) {
    case Wire::identity:
        bytes = payload;
        encoding = input.restSize() % 2 ? QByteArrayView("identity") : QByteArrayView();
        compressedWire = false;
        break;
    case Wire::gzip:
        bytes = compressed(payload, MAX_WBITS + 16, level);
        encoding = "gzip";
        break;
    case Wire::zlib:
        bytes = compressed(payload, MAX_WBITS, level);
        encoding = "deflate";
        break;
    case Wire::raw:
        bytes = compressed(payload, -MAX_WBITS, level);
        encoding = "deflate";
        break;
    case Wire::xgzip:
        bytes = compressed(payload, MAX_WBITS + 16, level);
        encoding = "x-gzip";
        break;
    case Wire::twoMembers: {
        const qsizetype half = payload.size() / 2;
        bytes = compressed(payload.first(half), MAX_WBITS + 16, level) +
                compressed(payload.sliced(half), MAX_WBITS + 16, level);
        encoding = "gzip";
        break;
    }
    case Wire::asGiven:
        bytes = payload;
        encoding = "gzip";
        break;
    case Wire::unsupported:
        bytes = payload;
        encoding = "br";
        compressedWire = false;
        break;
    case Wire::count:
        break;
    }
    const bool made = wire != Wire::asGiven && compressedWire;
    if (!bytes.isEmpty() && damage == 1)
        bytes[where % bytes.size()] = char(bytes.at(where % bytes.size()) ^ (1 + input.byte() % 255));
    else if (!bytes.isEmpty() && damage == 2)
        bytes.truncate(where % bytes.size());
    else if (damage == 3)
        bytes += QByteArray(1 + where % 16, char(where));
    const bool whole = damage == 0;

    // The announced length is refused exactly when it passes the limit.
    {
        HttpBody body(limits);
        FUZZ_REQUIRE(body.announce(bytes.size(), true) == (bytes.size() <= limits.largest),
                     "an announced length is refused only past the limit");
    }

    // Refused for its size exactly when the body is larger than the limit, in any pieces, kept
    // or handed on; otherwise everything is taken, and a kept body is the bytes sent.
    const Taken inPieces = take(bytes, pieceSize, limits, true);
    const Taken atOnce = take(bytes, std::max<qsizetype>(bytes.size(), 1), limits, true);
    const Taken handedOn = take(bytes, pieceSize, limits, false);
    const bool tooLarge = bytes.size() > limits.largest;
    FUZZ_REQUIRE(inPieces.refused == tooLarge && atOnce.refused == tooLarge && handedOn.refused == tooLarge,
                 "refused for its size exactly when larger than the limit");
    FUZZ_REQUIRE(handedOn.kept.isEmpty(), "a body handed on is not kept");
    if (tooLarge)
        return 0;
    FUZZ_REQUIRE(inPieces.kept == bytes && atOnce.kept == bytes, "a kept body is the bytes sent");
    FUZZ_REQUIRE(inPieces.taken == bytes.size() && handedOn.taken == bytes.size(), "every byte is counted");

    const HttpBody::Decoded decoded = HttpBody::decode(inPieces.kept, encoding, limits);
    if (!decoded.error.isEmpty()) {
        FUZZ_REQUIRE(decoded.body.isEmpty(), "a refused body is given up");
        if (!made || !whole)
            return 0;
        // A whole stream made here is refused only for a limit it passes.
        FUZZ_REQUIRE(payload.size() > limits.largest || !withinRatio(payload.size(), bytes.size(), limits),
                     "a whole compressed body is inflated when the limits allow it");
        return 0;
    }
    if (wire == Wire::unsupported)
        FUZZ_REQUIRE(false, "an unknown encoding is refused");
    if (!compressedWire || bytes.isEmpty()) {
        FUZZ_REQUIRE(decoded.body == bytes, "a body not compressed is the bytes sent");
        return 0;
    }
    FUZZ_REQUIRE(decoded.body.size() <= limits.largest, "an inflated body stays within the limit");
    FUZZ_REQUIRE(withinRatio(decoded.body.size(), bytes.size(), limits),
                 "an inflated body stays within the ratio");
    if (made && whole)
        FUZZ_REQUIRE(decoded.body == payload, "a whole compressed body comes back as it was");
    return 0;
}
