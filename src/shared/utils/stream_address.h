#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

// What the player may open from addresses that come from outside: playlist entries, panel
// replies, catch-up templates. libmpv opens far more than network streams (local files, "edl://"
// lists of other addresses, "av://lavfi:" generators, file descriptors, memory), so only the
// transport protocols of live TV are let through.
namespace StreamAddress {

// Whether `address` is a network stream the player opens: it starts with one of the schemes
// below (in any case) followed by "://", exactly as libmpv reads it (nothing in front, not even
// a blank), and holds no control characters. Everything else is refused.
bool isNetworkStream(QStringView address);
bool isNetworkStream(QByteArrayView address);

// The notice for a refused address.
QString refusedMessage();

// `address` fit for a log line: the user name and password of its authority, the account
// segments of an Xtream Codes path (".../live/USER/PASS/1.ts", "/timeshift/USER/PASS/..."),
// and query values that hold credentials or tokens are replaced by "***".
QString forLog(const QString &address);
// A free text (an engine's log line) with every address in it, up to the next blank or quote,
// made fit for a log line as forLog does.
QString forLogText(const QString &text);

} // namespace StreamAddress
