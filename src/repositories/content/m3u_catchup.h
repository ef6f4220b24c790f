#pragma once

#include "models/record_texts.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// Catch-up (archive) playback of M3U channels. An entry names how its archive is reached with
// the `catchup`, `catchup-source` and `catchup-days` attributes of its #EXTINF line; the same
// attributes on the "#EXTM3U" header are the defaults of every entry. The address of a past
// programme is then made from the channel's live address and the programme's times.
namespace M3uCatchUp {

enum class Mode : quint8 {
    none,
    standard,  // "default": the source is the whole address, with placeholders
    append,    // the source (placeholders expanded) goes after the live address
    shift,     // the live address with "utc" and "lutc" query values
    flussonic, // "flussonic", "fs": the live path's file becomes "index-START-DURATION.m3u8" or
               // "archive-START-DURATION.ts"
    xtream,    // "xc": the Xtream Codes "/timeshift/" address of the live address
};

// Days of archive when neither the entry nor the header says.
constexpr int defaultDays = 7;

struct Info
{
    Mode mode{Mode::none};
    QString source;
    int days{defaultDays};

    bool isSet() const { return mode != Mode::none; }
};

// The mode of a `catchup` value (case-insensitive); none when unknown or empty.
Mode modeOf(QStringView text);

// The defaults of a playlist's "#EXTM3U" header line (`text` is the whole playlist, read only
// inside its range); mode none when the header names none. Days are set when the header has
// them, else the default.
Info headerDefaults(QByteArrayView text);

// The catch-up of an entry: its own attributes over the header's defaults. A source without a
// mode is the "default" mode. Mode none when the entry has no catch-up.
Info of(const M3uEntry &entry, const Info &defaults);
Info of(const M3uEntry &entry);

// The archive address of the programme [start, stop) (seconds since 1970) of a channel whose
// live address is `live`, asked at `now`. Empty when the mode cannot make one from this live
// address (a flussonic address without a stream file, an address not in the Xtream form, a
// default or append mode without a source), and empty when the result is no network stream the
// player opens (StreamAddress::isNetworkStream). A "|name=value" header suffix of the live address
// is kept at the end of the result.
// `serverTimeOffset` (seconds, as PlaybackAccount has it) turns the start of the "xc" form into
// the server's own clock; 0 leaves it in the local one.
QString address(const Info &info, const QString &live, qint64 start, qint64 stop, qint64 now,
                qint64 serverTimeOffset = 0);

// canPlay(of(entry, defaults), entry.address()), quick for the modes that need no address form.
bool archived(const M3uEntry &entry, const Info &defaults);

// Whether `address` can make any archive address for this live address.
bool canPlay(const Info &info, const QString &live);
// canPlay for every live address that is a network stream at once, or nothing when it depends
// on the address's form (flussonic, xc).
std::optional<bool> canPlayAny(const Info &info);

// The placeholders of a template replaced by the programme's times:
//   {utc} {start} ${start}             the start, seconds since 1970
//   {utcend} {end} ${end}              the stop
//   {lutc} {now} ${now} ${timestamp}   the moment of asking
//   {duration} ${duration}             stop - start in seconds; {duration:60} in minutes
//   {offset} ${offset}                 now - start in seconds; {offset:N} divided by N
//   {Y} {m} {d} {H} {M} {S}            the start's year, month, day, hour, minute, second
//   {utc:FORMAT} ${start:FORMAT} (and end, now ...): FORMAT with Y m d H M S replaced
// Dates are in UTC. Unknown placeholders stay as they are.
QString expand(QStringView pattern, qint64 start, qint64 stop, qint64 now);

} // namespace M3uCatchUp
