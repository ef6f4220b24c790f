#include "faults.h"

#include <thread>

namespace {

struct ModeName
{
    const char *name;
    Faults::Mode mode;
};

const ModeName modeNameTable[] = {
    {"slow", Faults::Mode::Slow},       {"500", Faults::Mode::ServerError},
    {"garbage", Faults::Mode::Garbage}, {"truncated", Faults::Mode::Truncated},
    {"hang", Faults::Mode::Hang},
};

// Sleeps in short steps so that stopping the server is never held up by a fault.
void waitFor(std::chrono::milliseconds total, const std::atomic<bool> &stopping)
{
    const auto end = std::chrono::steady_clock::now() + total;
    while (!stopping && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

} // namespace

std::optional<Faults::Fault> Faults::parse(const QString &text)
{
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
    if (fault.route.isEmpty())
        return true;
    const QString path = QString::fromStdString(request.path);
    if (fault.route.startsWith('/'))
        return path.startsWith(fault.route);
    if (path.endsWith('/' + fault.route))
        return true;
    if (path == "/player_api.php") {
        const QString action = QString::fromStdString(request.get_param_value("action"));
        return action == fault.route || (action.isEmpty() && fault.route == "login");
    }
    return false;
}

std::optional<Faults::Mode> Faults::match(const httplib::Request &request) const
{
    std::lock_guard lock(m_mutex);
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
        response.set_content_provider(body.size() * 2, "application/json",
                                      [](size_t offset, size_t, httplib::DataSink &sink) {
                                          if (offset == 0)
                                              sink.write(body.data(), body.size());
                                          return offset == 0;
                                      });
        return true;
    }
    case Mode::Hang:
        waitFor(hangLimit, stopping);
        response.status = 504;
        response.set_content(R"({"error":"the answer was held back on purpose"})", "application/json");
        return true;
    }
    return false;
}
