#include "shared/net/http_client.h"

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

#include <zlib.h>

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

// The same guard the network module applies: past this size, a body that grew more than
// `bombRatio` times from its compressed form is refused as a decompression bomb.
constexpr qint64 bombCheckFrom = qint64(10) << 20;
constexpr qint64 bombRatio = 40;
// No list this program reads comes near it; a QByteArray cannot hold twice as much.
constexpr qsizetype largestBody = qsizetype(1) << 30;

struct Inflated
{
    QByteArray body;
    QString error; // empty on success
};

// Inflates a gzip body (of one or more members) or a zlib one ("deflate" as servers send it),
// else a raw deflate stream, which some servers send as "deflate" too.
Inflated inflateBody(const QByteArray &compressed)
{
    for (const int windowBits : {MAX_WBITS + 32, -MAX_WBITS}) {
        z_stream zip{};
        if (inflateInit2(&zip, windowBits) != Z_OK)
            return {{}, QStringLiteral("cannot start decompressing the reply")};
        QByteArray body;
        body.reserve(std::min<qsizetype>(compressed.size() * 8 + 65536, largestBody));
        zip.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData()));
        zip.avail_in = uInt(compressed.size());
        int members = 0;
        int status = Z_OK;
        for (;;) {
            if (body.size() == body.capacity()) {
                if (body.capacity() >= largestBody) {
                    inflateEnd(&zip);
                    return {{}, QStringLiteral("the reply inflates to more than 1 GiB")};
                }
                body.reserve(std::min(body.capacity() * 2, largestBody));
            }
            const qsizetype at = body.size();
            const qsizetype room = body.capacity() - at; // at most 1 GiB: zlib counts in 32 bits
            body.resize(at + room);
            zip.next_out = reinterpret_cast<Bytef *>(body.data() + at);
            zip.avail_out = uInt(room);
            status = inflate(&zip, Z_NO_FLUSH);
            body.resize(at + room - qsizetype(zip.avail_out));
            if (body.size() > bombCheckFrom &&
                body.size() / std::max<qsizetype>(compressed.size(), 1) > bombRatio) {
                inflateEnd(&zip);
                return {{},
                        QStringLiteral("the reply inflates to more than %1 times its size").arg(bombRatio)};
            }
            if (status == Z_OK)
                continue;
            if (status == Z_STREAM_END) {
                ++members;
                // Another gzip member may follow.
                if (windowBits > 0 && zip.avail_in > 0 && inflateReset(&zip) == Z_OK)
                    continue;
                break;
            }
            // Bytes after a complete member that do not start another one are left alone.
            if (members > 0)
                status = Z_STREAM_END;
            break; // damaged, or cut short (Z_BUF_ERROR with all the input used)
        }
        inflateEnd(&zip);
        if (status == Z_STREAM_END) {
            body.squeeze();
            return {std::move(body), {}};
        }
    }
    return {{}, QStringLiteral("the reply's compressed body is damaged")};
}

// Waits for the reply and reads its body, kept in the result, or handed to `onPiece` when one
// is given (see HttpClient::getInPieces).
QCoro::Task<HttpResult> finish(QNetworkReply *reply, std::chrono::milliseconds timeLimit,
                               std::function<void(QByteArray)> onPiece = {})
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
    // The timer belongs to the reply, so it goes with it.
    bool timedOut = false;
    if (timeLimit.count() > 0) {
        auto *timer = new QTimer(reply);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, reply, [reply, &timedOut] {
            timedOut = true;
            reply->abort();
        });
        // Headers or body bytes: the server answers, the rest may take as long as it takes.
        QObject::connect(reply, &QNetworkReply::metaDataChanged, timer, &QTimer::stop);
        QObject::connect(reply, &QIODevice::readyRead, timer, &QTimer::stop);
        QObject::connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
        timer->start(timeLimit);
    }
    // The body is taken as it arrives into a buffer sized from Content-Length: copying a list
    // of tens of megabytes out of the reply happens on this (the interface) thread, so it is
    // spread over the download instead of done in one go at the end, and the buffer never
    // regrows. Each turn of the event loop copies for at most `copyTurn`; what is left waits
    // for a turn `copyPause` later, so frames are drawn and input is handled between the turns
    // however much has piled up meanwhile.
    QByteArray body;
    const auto takeTurn = [reply, &body, &onPiece] {
        QElapsedTimer turn;
        turn.start();
        do {
            const qint64 available = std::min(reply->bytesAvailable(), bodySlice);
            if (available <= 0)
                return;
            if (onPiece) {
                const QByteArray piece = reply->read(available);
                if (piece.isEmpty())
                    return;
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                if (status >= 200 && status <= 299)
                    onPiece(piece);
                continue;
            }
            const qsizetype at = body.size();
            body.resize(at + qsizetype(available));
            const qint64 read = reply->read(body.data() + at, available);
            body.resize(at + qsizetype(std::max<qint64>(read, 0)));
            if (read <= 0)
                return;
        } while (turn.nsecsElapsed() < std::chrono::nanoseconds(copyTurn).count());
    };
    auto *nextTurn = new QTimer(reply);
    nextTurn->setSingleShot(true);
    nextTurn->setTimerType(Qt::PreciseTimer);
    nextTurn->setInterval(copyPause);
    const auto takeAvailable = [reply, nextTurn, takeTurn] {
        if (nextTurn->isActive())
            return; // a turn is due soon
        takeTurn();
        if (reply->bytesAvailable() > 0)
            nextTurn->start();
    };
    QObject::connect(nextTurn, &QTimer::timeout, reply, takeAvailable);
    const QMetaObject::Connection sized =
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, &body, &onPiece] {
            const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            // A larger claim is not trusted up front.
            if (!onPiece && length > 0 && length <= qint64(256) << 20)
                body.reserve(qsizetype(length));
        });
    const QMetaObject::Connection arriving =
        QObject::connect(reply, &QIODevice::readyRead, reply, takeAvailable);
    co_await reply;
    if (!alive)
        co_await std::suspend_always{};
    QObject::disconnect(sized);
    QObject::disconnect(arriving);
    delete nextTurn;
    // What the last turns left behind, in turns as before.
    for (;;) {
        takeTurn();
        if (reply->bytesAvailable() <= 0)
            break;
        co_await QCoro::sleepFor(copyPause);
        if (!alive)
            co_await std::suspend_always{};
    }
    HttpResult result;
    if (timedOut) {
        result.error = QStringLiteral("no answer within %1 ms").arg(timeLimit.count());
        qCInfo(lcNet, "%s: %s",
               qPrintable(reply->url().toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)),
               qPrintable(result.error));
        co_return result;
    }
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Pieces went out as they came, encoded or not; a kept body is inflated here.
    const QByteArray encoding =
        onPiece ? QByteArray() : reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (!body.isEmpty() && (encoding == "gzip" || encoding == "x-gzip" || encoding == "deflate")) {
        // Made before the co_await: GCC 12 mishandles temporaries with captures inside it.
        QFuture<Inflated> inflating =
            QtConcurrent::run([compressed = std::move(body)] { return inflateBody(compressed); });
        Inflated inflated = co_await inflating;
        if (!alive)
            co_await std::suspend_always{};
        if (!inflated.error.isEmpty()) {
            result.error = inflated.error;
            qCInfo(lcNet, "%s: %s",
                   qPrintable(reply->url().toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)),
                   qPrintable(result.error));
            co_return result;
        }
        body = std::move(inflated.body);
    } else if (!encoding.isEmpty() && encoding != "identity") {
        result.error = QStringLiteral("the reply's content encoding \"%1\" is not supported")
                           .arg(QString::fromLatin1(encoding));
        co_return result;
    }
    result.body = std::move(body);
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

HttpClient::HttpClient(std::chrono::milliseconds timeLimit)
    : m_manager(std::make_unique<QNetworkAccessManager>()), m_timeLimit(timeLimit)
{}

HttpClient::~HttpClient() = default;

QCoro::Task<HttpResult> HttpClient::get(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setRawHeader("Accept-Encoding", acceptedEncodings);
    co_return co_await finish(m_manager->get(request), m_timeLimit);
}

QCoro::Task<HttpResult> HttpClient::getInPieces(const QUrl &url, std::function<void(QByteArray)> onPiece)
{
    QNetworkRequest request(url);
    // Asking for no encoding keeps the network module from inflating the body on this thread.
    request.setRawHeader("Accept-Encoding", "identity");
    co_return co_await finish(m_manager->get(request), m_timeLimit, std::move(onPiece));
}

QCoro::Task<HttpResult> HttpClient::postJson(const QUrl &url, const QJsonObject &body)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Accept-Encoding", acceptedEncodings);
    co_return co_await finish(m_manager->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)),
                              m_timeLimit);
}
