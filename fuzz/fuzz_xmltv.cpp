// The XMLTV reader over any bytes: it never reads out of bounds, and what it hands over and
// whether it takes the document as whole do not depend on how the bytes are cut into pieces.
#include "fuzz_check.h"

#include "repositories/content/xmltv_guide.h"

#include <QByteArray>
#include <QString>

namespace {

struct Outcome
{
    QByteArray read;
    bool whole{false};
};

Outcome readInPieces(QByteArrayView bytes, qsizetype size)
{
    Outcome out;
    Xmltv::Reader reader;
    reader.onChannel = [&](const Xmltv::Channel &channel) {
        out.read += "C" + channel.id.toUtf8() + '=' + channel.names.join(u'|').toUtf8() + '\n';
    };
    reader.onProgrammeBytes = [&](const Xmltv::ProgrammeBytes &programme) {
        FUZZ_REQUIRE(programme.stop > programme.start, "a programme ends after it starts");
        FUZZ_REQUIRE(!programme.channel.isEmpty(), "a programme names its channel");
        out.read += "P" + programme.channel.toByteArray() + '@' + QByteArray::number(programme.start) + '-' +
                    QByteArray::number(programme.stop) + ':' + programme.title.toByteArray() + '\n';
    };
    bool fed = true;
    for (qsizetype at = 0; fed && at < bytes.size(); at += size)
        fed = reader.feed(bytes.sliced(at, std::min(size, bytes.size() - at)));
    out.whole = fed && reader.finish();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const qsizetype pieceSize = 1 + input.byte() % 17;
    const QByteArrayView bytes(input.rest(), qsizetype(input.restSize()));
    const Outcome whole = readInPieces(bytes, std::max<qsizetype>(bytes.size(), 1));
    const Outcome pieces = readInPieces(bytes, pieceSize);
    FUZZ_REQUIRE(whole.whole == pieces.whole, "whether the guide is whole does not depend on the pieces");
    // A broken document stops at its fault, wherever the piece boundary falls; a whole one
    // hands over the same programmes.
    if (whole.whole)
        FUZZ_REQUIRE(whole.read == pieces.read, "the same channels and programmes in any pieces");
    return 0;
}
