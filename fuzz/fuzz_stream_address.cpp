// The rule of what the player opens, on any text: it agrees with a plain reference reading of
// the scheme, reads playlist bytes and texts alike, and nothing a playlist or a catch-up
// template makes of the text is handed on unless the rule lets it through. The log form of an
// address never fails and is stable.
#include "fuzz_check.h"

#include "repositories/content/m3u_catchup.h"
#include "repositories/content/m3u_parser.h"
#include "shared/utils/stream_address.h"

#include <QStringList>

namespace {

bool referenceRule(const QString &text)
{
    static const QStringList schemes{QStringLiteral("http"),  QStringLiteral("https"), QStringLiteral("rtmp"),
                                     QStringLiteral("rtmps"), QStringLiteral("rtsp"),  QStringLiteral("udp"),
                                     QStringLiteral("rtp"),   QStringLiteral("mms")};
    const qsizetype separator = text.indexOf(QLatin1String("://"));
    if (separator <= 0)
        return false;
    const QString scheme = text.left(separator);
    for (QChar c : scheme) {
        if (c.unicode() >= 0x80 || !c.isLetter())
            return false;
    }
    if (!schemes.contains(scheme.toLower()))
        return false;
    for (QChar c : text.sliced(separator + 3)) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

M3uCatchUp::Info catchUp(M3uCatchUp::Mode mode, const QString &source)
{
    M3uCatchUp::Info info;
    info.mode = mode;
    info.source = source;
    return info;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.byte();
    const QString text = input.restAsText(mode & 1);

    const bool opened = StreamAddress::isNetworkStream(text);
    FUZZ_REQUIRE(opened == referenceRule(text), "the rule reads the scheme as the reference does");
    const QByteArray utf8 = text.toUtf8();
    FUZZ_REQUIRE(StreamAddress::isNetworkStream(QByteArrayView(utf8)) == opened,
                 "playlist bytes are read as their text is");
    const QByteArray raw(input.rest(), qsizetype(input.restSize()));
    FUZZ_REQUIRE(StreamAddress::isNetworkStream(QByteArrayView(raw)) ==
                         StreamAddress::isNetworkStream(QString::fromUtf8(raw)) ||
                     QString::fromUtf8(raw).toUtf8() != raw,
                 "well-formed bytes are read as their text is");

    const QString logged = StreamAddress::forLog(text);
    FUZZ_REQUIRE(StreamAddress::forLog(logged) == logged, "the log form is stable");
    if (opened)
        FUZZ_REQUIRE(StreamAddress::isNetworkStream(logged), "the log form keeps the scheme");

    // Templates and live addresses made of the text: whatever comes out is a network stream.
    using M3uCatchUp::Mode;
    const QString live = QStringLiteral("http://h/live/u/p/1.ts");
    for (const auto &[info, from] :
         {std::pair{catchUp(Mode::standard, text), live}, std::pair{catchUp(Mode::append, text), live},
          std::pair{catchUp(Mode::shift, {}), text}, std::pair{catchUp(Mode::flussonic, {}), text},
          std::pair{catchUp(Mode::xtream, {}), text}}) {
        const QString made = M3uCatchUp::address(info, from, 7200, 10800, 14400);
        const qsizetype bar = made.indexOf(u'|');
        FUZZ_REQUIRE(made.isEmpty() || StreamAddress::isNetworkStream(bar < 0 ? made : made.left(bar)),
                     "a catch-up address is a network stream");
    }

    // The text as an address line: every entry the playlist gives is one the player opens.
    const QByteArray playlist = "#EXTM3U\n#EXTINF:-1 tvg-name=\"A\" group-title=\"G\",A\n" + raw + "\n";
    const M3uCatalogue catalogue = parseM3uText(playlist, {});
    for (const ChannelPtr &channel : catalogue.channels)
        FUZZ_REQUIRE(StreamAddress::isNetworkStream(channel->m3uUrl()), "a channel's address is opened");
    for (const ContentPtr &movie : catalogue.movies)
        FUZZ_REQUIRE(StreamAddress::isNetworkStream(movie->m3uUrl()), "a film's address is opened");
    return 0;
}
