// What one client may take from the service: how large a request body may be,
// how long the service waits for a slow sender, and how many connections it
// serves at once.
#include "Service.h"

#include <cerrno>
#include <cstdlib>
#include <string>

namespace TolvaneService {

namespace {

/// Connections served at once. Each waits for its own client, so this is how
/// many slow or idle clients it takes before others have to queue; the
/// library's default is the number of processors (8 on a small machine).
constexpr size_t kWorkers = 64;
/// Seconds a connection may stay silent while a request is read or sent.
constexpr time_t kReadTimeoutSeconds = 2;
constexpr time_t kWriteTimeoutSeconds = 5;
/// Seconds an idle kept-alive connection holds its worker.
constexpr time_t kKeepAliveSeconds = 2;

void Refuse(httplib::Response& res, int status, const std::string& text) {
    res.status = status;
    // The body was never read: the connection cannot carry another request.
    res.set_header("Connection", "close");
    res.set_content(text + "\n", "text/plain");
}

}  // namespace

void ApplyLimits(httplib::Server& server) {
    server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    server.set_read_timeout(kReadTimeoutSeconds, 0);
    server.set_write_timeout(kWriteTimeoutSeconds, 0);
    server.set_keep_alive_timeout(kKeepAliveSeconds);
    // The library's own check as a second guard; it reads (and drops) a body
    // that is too large before answering, which the check below spares.
    server.set_payload_max_length(kMaxRequestBody);
}

bool RefuseOversizedBody(const httplib::Request& req, httplib::Response& res) {
    if (req.has_header("Transfer-Encoding")) {
        // Every client of the service sends its form with a length; a body of
        // unknown length could only be bounded after reading it.
        Refuse(res, 411, "length required");
        return true;
    }
    if (!req.has_header("Content-Length")) return false;
    const std::string value = req.get_header_value("Content-Length");
    errno = 0;
    char* end = nullptr;
    const unsigned long long length = std::strtoull(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || errno == ERANGE || value[0] == '-') {
        Refuse(res, 400, "bad content length");
        return true;
    }
    if (length > kMaxRequestBody) {
        Refuse(res, 413, "request body larger than " + std::to_string(kMaxRequestBody) + " bytes");
        return true;
    }
    return false;
}

}  // namespace TolvaneService
