/*
 * Turns fault texts such as "hang:get_live_streams" into Fault entries and keeps them in a list
 * guarded by a mutex. For each request, match returns the mode of the first entry that applies.
 * apply then either writes a broken answer or only waits, in which case the request goes on
 * normally. The bomb and open-comment guides are built once, on first use, in function-local
 * statics.
 */
#include "faults.h"

#include "catalogue.h"

#include <thread>

namespace {

struct ModeName
{
    const char *name;
    Faults::Mode mode;
};

// Both parse and modeNames read this table, so a new row makes its mode both accepted and listed.
const ModeName modeNameTable[] = {
    {"slow", Faults::Mode::Slow},       {"500", Faults::Mode::ServerError},
    {"garbage", Faults::Mode::Garbage}, {"truncated", Faults::Mode::Truncated},
    {"hang", Faults::Mode::Hang},       {"stall", Faults::Mode::Stall},
    {"trickle", Faults::Mode::Trickle}, {"endless", Faults::Mode::Endless},
    {"bomb", Faults::Mode::Bomb},       {"open-comment", Faults::Mode::OpenComment},
};

// A gzip guide of one channel whose body is mostly blank lines: a thousand times smaller than
// what it inflates to. Made once.
const std::string &bombGuide()
{
    // Built on the first call under the language's once-only static initialisation, so 256 MiB of
    // newlines are compressed only once; it is empty if gzip fails.
    static const std::string made = [] {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n"
                         "<channel id=\"bomb.qev\"><display-name>Bomb</display-name></channel>\n";
        xml += QByteArray(Faults::bombSize, '\n');
        xml += "</tv>\n";
        return gzipped(xml).toStdString();
    }();
    return made;
}

// A guide that opens a comment after its first channel and never closes it.
const std::string &openCommentGuide()
{
    static const std::string made = [] {
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n"
                          "<channel id=\"open.qev\"><display-name>Open</display-name></channel>\n<!-- ";
        const std::string line = "<programme start=\"20260101000000 +0000\" stop=\"20260101010000 +0000\" "
                                 "channel=\"open.qev\"><title>Never read</title></programme>\n";
        // Whole programme lines are added until the size reaches openCommentSize, so it can exceed
        // it by less than one line; the closing "</tv>" ends up inside the comment.
        while (xml.size() < size_t(Faults::openCommentSize))
            xml += line;
        return xml + "</tv>\n";
    }();
    return made;
}

// Sleeps in short steps so that stopping the server is never held up by a fault.
void waitFor(std::chrono::milliseconds total, const std::atomic<bool> &stopping)
{
    // stopping is checked every 20 ms, so a stop waits at most about one step; a total of zero
    // returns at once.
    const auto end = std::chrono::steady_clock::now() + total;
    while (!stopping && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

} // namespace

std::optional<Faults::Fault> Faults::parse(const QString &text)
{
    // Only the first colon splits: "slow:/movie/" gives mode "slow" and route "/movie/". Text
    // without a colon gives an empty route, and the mode is matched without regard to case.
    const QString modeText = text.section(':', 0, 0).trimmed().toLower();
    const QString route = text.section(':', 1).trimmed();
    for (const ModeName &entry : modeNameTable) {
        if (modeText == QLatin1String(entry.name))
            return Fault{entry.mode, route};
    }
    return std::nullopt;
}

QString Faults::modeNames()
{
    QStringList names;
    for (const ModeName &entry : modeNameTable)
        names << QString::fromLatin1(entry.name);
    return names.join(", ");
}

void Faults::add(const Fault &fault)
{
    std::lock_guard lock(m_mutex);
    m_faults.append(fault);
}

void Faults::clear()
{
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

bool Faults::applies(const Fault &fault, const httplib::Request &request)
{
    // An empty route matches every request.
    if (fault.route.isEmpty())
        return true;
    const QString path = QString::fromStdString(request.path);
    // A leading slash makes the route a path prefix: "/movie/" matches "/movie/12.mkv".
    if (fault.route.startsWith('/'))
        return path.startsWith(fault.route);
    // Otherwise the route may be the last path segment, e.g. "playlist_information" matches
    // "/api/playlist_information".
    if (path.endsWith('/' + fault.route))
        return true;
    if (path == "/player_api.php") {
        const QString action = QString::fromStdString(request.get_param_value("action"));
        // A player API request without an action is the plain login, so the route "login" matches
        // it.
        return action == fault.route || (action.isEmpty() && fault.route == "login");
    }
    return false;
}

std::optional<Faults::Mode> Faults::match(const httplib::Request &request) const
{
    std::lock_guard lock(m_mutex);
    // The earliest added fault wins; a later one for the same request never applies.
    for (const Fault &fault : m_faults) {
        if (applies(fault, request))
            return fault.mode;
    }
    return std::nullopt;
}

bool Faults::apply(Mode mode, httplib::Response &response, const std::atomic<bool> &stopping)
{
    switch (mode) {
    case Mode::Slow:
        waitFor(slowDelay, stopping);
        // false lets the caller serve the request normally once the delay has passed.
        return false;
    case Mode::ServerError:
        response.status = 500;
        response.set_content(R"({"error":"internal server error"})", "application/json");
        return true;
    case Mode::Garbage:
        response.status = 200;
        response.set_content("{\"user_info\": [garbage<<<\x01 not json", "application/json");
        return true;
    case Mode::Truncated: {
        // Promises a body and closes the connection half way through it.
        static const std::string body =
            R"({"status":"success","data":{"device_key":"123456","urls":[{"id":"1","name":"cut")";
        response.status = 200;
        // The declared length is twice the body, so the client waits for more. The provider writes
        // the body at offset 0 and returns false on its next call, which ends the connection
        // short.
        response.set_content_provider(body.size() * 2, "application/json",
                                      [](size_t offset, size_t, httplib::DataSink &sink) {
                                          if (offset == 0)
                                              sink.write(body.data(), body.size());
                                          return offset == 0;
                                      });
        return true;
    }
    case Mode::Stall:
        // The headers go out, then nothing until the hang limit; then the connection drops.
        response.status = 200;
        // stopping is captured by reference, so it must outlive the response. Returning false
        // after the wait drops the connection.
        response.set_chunked_content_provider("application/json", [&stopping](size_t, httplib::DataSink &) {
            waitFor(hangLimit, stopping);
            return false;
        });
        return true;
    case Mode::Trickle: {
        static const std::string body = R"({"user_info":{"auth":1,"status":"Active"},"server_info":{}})";
        response.status = 200;
        // offset counts the bytes already sent. One byte goes out per call, with a second's wait
        // before each byte after the first, so a body of n bytes takes about n−1 seconds.
        response.set_chunked_content_provider("application/json",
                                              [&stopping](size_t offset, httplib::DataSink &sink) {
                                                  if (offset > 0)
                                                      waitFor(std::chrono::seconds(1), stopping);
                                                  if (stopping)
                                                      return false;
                                                  if (offset >= body.size()) {
                                                      sink.done();
                                                      return true;
                                                  }
                                                  return sink.write(body.data() + offset, 1);
                                              });
        return true;
    }
    case Mode::Endless: {
        // A list whose records never end, sent as fast as the client takes it.
        response.status = 200;
        response.set_chunked_content_provider(
            "application/json", [&stopping](size_t offset, httplib::DataSink &sink) {
                // About 64 KiB of records, each followed by a comma. "[" is written only at offset
                // 0 and "]" never, so the JSON never completes.
                static const std::string records = [] {
                    std::string text;
                    while (text.size() < 65536)
                        text += R"({"num":1,"name":"Again","stream_id":1},)";
                    return text;
                }();
                if (stopping)
                    return false;
                if (offset == 0 && !sink.write("[", 1))
                    return false;
                // The stream only stops when a write fails, as when the client stops reading, or
                // when stopping is set.
                return sink.write(records.data(), records.size());
            });
        return true;
    }
    case Mode::Bomb:
        response.status = 200;
        response.set_content(bombGuide(), "application/gzip");
        return true;
    case Mode::OpenComment:
        response.status = 200;
        response.set_content(openCommentGuide(), "application/xml");
        return true;
    case Mode::Hang:
        // The whole answer is held back for up to hangLimit, then sent as a 504.
        waitFor(hangLimit, stopping);
        response.status = 504;
        response.set_content(R"({"error":"the answer was held back on purpose"})", "application/json");
        return true;
    }
    // Reached only for a value outside the listed modes.
    return false;
}
