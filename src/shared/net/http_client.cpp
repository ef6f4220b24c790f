#include "shared/net/http_client.h"

#include "shared/net/http_body.h"
#include "shared/utils/logging.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <coroutine>

namespace {

// A reply's body is copied out in slices of at most this size, for at most `copyTurn` per turn
// of the event loop; when more is waiting, the next turn comes `copyPause` later. Copying into
// fresh memory costs about a millisecond per megabyte here, so a list of tens of megabytes that
// arrives at once (a fast link, or a local server) would otherwise keep the thread busy for tens
// of milliseconds: with the pauses it stays free for at least two fifths of the time, and a body
// is still taken at over half the copying speed.
constexpr qint64 bodySlice = qint64(256) << 10;
constexpr std::chrono::milliseconds copyTurn{3};
constexpr std::chrono::milliseconds copyPause{2};

// The encodings asked for. Naming them ourselves keeps the network module from inflating the
// body on this (the interface) thread as it arrives: a catalogue list of tens of megabytes
// took close to a hundred milliseconds of it. The body is inflated on a pool thread instead.
constexpr char acceptedEncodings[] = "gzip, deflate";

// The reply's unread bytes kept while the receiver of pieces is full.
constexpr qint64 pieceBuffer = qint64(4) << 20;
// How often a full receiver of pieces is asked again.
constexpr std::chrono::milliseconds roomPoll{20};

QString secondsInWords(std::chrono::milliseconds time)
{
    return QStringLiteral("%1 s").arg(QString::number(double(time.count()) / 1000.0, 'g', 4));
}

// Why a reply was given up before its end.
enum class Refusal { none, noAnswer, stalled, tooSlow, tooLarge, unwanted };

// Waits for the reply and reads its body, kept in the result, or handed to `onPiece` when one
// is given (see HttpClient::getInPieces). `largest` is the body's size limit.
QCoro::Task<HttpResult> finish(QNetworkReply *reply, HttpLimits limits, qint64 largest,
                               std::function<void(QByteArray)> onPiece = {},
                               std::function<HttpClient::Room()> room = {})
{
    // The manager deletes its replies when it goes, with the client and the client's owner.
    // Whatever waits for this request belongs to that owner, so the request then never
    // completes, as a request whose reply goes before it finishes never does: nothing runs for
    // an owner that is gone.
    const QPointer<QNetworkReply> alive(reply);
    const auto release = qScopeGuard([&alive] {
        if (alive)
            alive->deleteLater();
    });
    Refusal refused = Refusal::none;
    // The reply is aborted on a later turn: aborting finishes it, which would resume this
    // coroutine inside whatever noticed the fault.
    const auto refuse = [reply, &refused](Refusal why) {
        if (refused != Refusal::none)
            return;
        refused = why;
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    // One timer watches the server: first for the start of its answer, then, as long as the
    // body arrives, for a kilobyte within each stall time. It belongs to the reply, so it goes
    // with it; it is stopped while a full receiver of pieces keeps the body in the network.
    bool answered = false;
    bool waitingForRoom = false;
    qint64 received = 0;
    qint64 sinceMark = 0;
    auto *watch = new QTimer(reply);
    watch->setSingleShot(true);
    const auto watchBody = [&limits, watch, &sinceMark] {
        sinceMark = 0;
        if (limits.stall.count() > 0)
            watch->start(limits.stall);
        else
            watch->stop();
    };
    QObject::connect(watch, &QTimer::timeout, reply, [&answered, &sinceMark, refuse] {
        refuse(!answered ? Refusal::noAnswer : sinceMark == 0 ? Refusal::stalled : Refusal::tooSlow);
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, watch, [&answered, &waitingForRoom, watchBody] {
        if (answered)
            return;
        answered = true;
        if (!waitingForRoom)
            watchBody();
    });
    // What has arrived: what was taken and what waits in the reply. (The reply's own progress
    // signal is held back to a few a second, and not sent for some bodies at all.)
    HttpBody body({largest}); // what was read from the reply, kept or handed on
    QObject::connect(reply, &QIODevice::readyRead, watch, [&, watchBody] {
        const qint64 total = body.taken() + reply->bytesAvailable();
        if (!answered) {
            answered = true;
            watchBody();
        }
        sinceMark += total - received;
        received = total;
        if (sinceMark >= HttpLimits::progressBytes && !waitingForRoom)
            watchBody();
    });
    QObject::connect(reply, &QNetworkReply::finished, watch, &QTimer::stop);
    if (limits.firstByte.count() > 0)
        watch->start(limits.firstByte);
    // The body is taken as it arrives into a buffer sized from Content-Length: copying a list
    // of tens of megabytes out of the reply happens on this (the interface) thread, so it is
    // spread over the download instead of done in one go at the end, and the buffer never
    // regrows. Each turn of the event loop copies for at most `copyTurn`; what is left waits
    // for a turn `copyPause` later, so frames are drawn and input is handled between the turns
    // however much has piled up meanwhile. Takes what it can; false when the receiver of pieces
    // is full.
    const auto takeTurn = [reply, &body, &onPiece, &room, &refused, refuse] {
        QElapsedTimer turn;
        turn.start();
        do {
            if (refused != Refusal::none)
                return true;
            const qint64 available = std::min(reply->bytesAvailable(), bodySlice);
            if (available <= 0)
                return true;
            if (!body.fits(available)) {
                refuse(Refusal::tooLarge);
                return true;
            }
            if (onPiece) {
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                const bool wanted = status >= 200 && status <= 299;
                if (wanted && room) {
                    const HttpClient::Room space = room();
                    if (space == HttpClient::Room::closed) {
                        refuse(Refusal::unwanted);
                        return true;
                    }
                    if (space == HttpClient::Room::full)
                        return false;
                }
                const QByteArray piece = reply->read(available);
                if (piece.isEmpty())
                    return true;
                body.passOn(piece.size());
                if (wanted)
                    onPiece(piece);
                continue;
            }
            const qint64 read =
                body.keep(available, [reply](char *into, qint64 size) { return reply->read(into, size); });
            if (read <= 0)
                return true;
        } while (turn.nsecsElapsed() < std::chrono::nanoseconds(copyTurn).count());
        return true;
    };
    auto *nextTurn = new QTimer(reply);
    nextTurn->setSingleShot(true);
    nextTurn->setTimerType(Qt::PreciseTimer);
    nextTurn->setInterval(copyPause);
    // While the receiver is full the server is not waited for: the watch rests, and starts
    // afresh once pieces are taken again.
    auto *roomCheck = new QTimer(reply);
    roomCheck->setSingleShot(true);
    roomCheck->setInterval(roomPoll);
    const auto takeAvailable = [reply, nextTurn, roomCheck, takeTurn, watch, &waitingForRoom, &answered,
                                watchBody] {
        if (nextTurn->isActive() || roomCheck->isActive())
            return; // a turn is due soon
        if (!takeTurn()) {
            if (!waitingForRoom) {
                waitingForRoom = true;
                watch->stop();
            }
            roomCheck->start();
            return;
        }
        if (waitingForRoom) {
            waitingForRoom = false;
            if (answered && !reply->isFinished())
                watchBody();
        }
        if (reply->bytesAvailable() > 0)
            nextTurn->start();
    };
    QObject::connect(nextTurn, &QTimer::timeout, reply, takeAvailable);
    QObject::connect(roomCheck, &QTimer::timeout, reply, takeAvailable);
    const QMetaObject::Connection sized =
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, &body, &onPiece, refuse] {
            const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (!body.announce(length, !onPiece))
                refuse(Refusal::tooLarge);
        });
    const QMetaObject::Connection arriving =
        QObject::connect(reply, &QIODevice::readyRead, reply, takeAvailable);
    if (onPiece)
        reply->setReadBufferSize(pieceBuffer);
    co_await reply;
    if (!alive)
        co_await std::suspend_always{};
    QObject::disconnect(sized);
    QObject::disconnect(arriving);
    delete nextTurn;
    delete roomCheck;
    // What the last turns left behind, in turns as before.
    while (refused == Refusal::none) {
        const bool roomy = takeTurn();
        if (reply->bytesAvailable() <= 0)
            break;
        co_await QCoro::sleepFor(roomy ? copyPause : roomPoll);
        if (!alive)
            co_await std::suspend_always{};
    }
    HttpResult result;
    const auto refusedWith = [&result, reply](const QString &error) {
        result.error = error;
        qCInfo(lcNet, "%s: %s",
               qPrintable(reply->url().toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)),
               qPrintable(result.error));
    };
    switch (refused) {
    case Refusal::none:
        break;
    case Refusal::noAnswer:
        refusedWith(
            QStringLiteral("The server did not answer within %1").arg(secondsInWords(limits.firstByte)));
        co_return result;
    case Refusal::stalled:
        refusedWith(
            QStringLiteral("The server stopped sending (%1 without data)").arg(secondsInWords(limits.stall)));
        co_return result;
    case Refusal::tooSlow:
        refusedWith(QStringLiteral("The server sends too slowly (less than %1 in %2)")
                        .arg(HttpBody::sizeInWords(HttpLimits::progressBytes), secondsInWords(limits.stall)));
        co_return result;
    case Refusal::tooLarge:
        refusedWith(HttpBody::tooLarge(largest));
        co_return result;
    case Refusal::unwanted:
        refusedWith(QStringLiteral("The rest of the reply was not wanted"));
        co_return result;
    }
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Pieces went out as they came, encoded or not; a kept body is inflated here.
    const QByteArray encoding =
        onPiece ? QByteArray() : reply->rawHeader("Content-Encoding").trimmed().toLower();
    const HttpBody::Encoding coding = HttpBody::encodingOf(encoding);
    QByteArray kept = body.takeKept();
    if (!kept.isEmpty() && coding == HttpBody::Encoding::compressed) {
        // Made before the co_await: GCC 12 mishandles temporaries with captures inside it.
        QFuture<HttpBody::Decoded> inflating =
            QtConcurrent::run([compressed = std::move(kept), limits = body.limits()] {
                return HttpBody::inflate(compressed, limits);
            });
        HttpBody::Decoded inflated = co_await inflating;
        if (!alive)
            co_await std::suspend_always{};
        if (!inflated.error.isEmpty()) {
            refusedWith(inflated.error);
            co_return result;
        }
        kept = std::move(inflated.body);
    } else if (coding == HttpBody::Encoding::unsupported) {
        result.error = QStringLiteral("the reply's content encoding \"%1\" is not supported")
                           .arg(QString::fromLatin1(encoding));
        co_return result;
    }
    result.body = std::move(kept);
    if (reply->error() != QNetworkReply::NoError && result.status == 0) {
        result.error = reply->errorString();
        co_return result;
    }
    result.ok = result.status >= 200 && result.status <= 299;
    if (!result.ok)
        result.error = QStringLiteral("HTTP status %1").arg(result.status);
    co_return result;
}

} // namespace

std::optional<QJsonObject> HttpResult::jsonObject() const
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

HttpClient::HttpClient(HttpLimits limits)
    : m_manager(std::make_unique<QNetworkAccessManager>()), m_limits(limits)
{}

HttpClient::~HttpClient() = default;

QCoro::Task<HttpResult> HttpClient::get(const QUrl &url, Reply kind)
{
    QNetworkRequest request(url);
    request.setRawHeader("Accept-Encoding", acceptedEncodings);
    co_return co_await finish(m_manager->get(request), m_limits,
                              kind == Reply::list ? m_limits.listBytes : m_limits.answerBytes);
}

QCoro::Task<HttpResult> HttpClient::getInPieces(const QUrl &url, std::function<void(QByteArray)> onPiece,
                                                std::function<Room()> room)
{
    QNetworkRequest request(url);
    // Asking for no encoding keeps the network module from inflating the body on this thread.
    request.setRawHeader("Accept-Encoding", "identity");
    co_return co_await finish(m_manager->get(request), m_limits, m_limits.listBytes, std::move(onPiece),
                              std::move(room));
}

QCoro::Task<HttpResult> HttpClient::postJson(const QUrl &url, const QJsonObject &body)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Accept-Encoding", acceptedEncodings);
    co_return co_await finish(m_manager->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)),
                              m_limits, m_limits.answerBytes);
}
