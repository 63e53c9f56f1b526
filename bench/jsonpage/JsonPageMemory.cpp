// Peak memory of one transition to a large logon page, against the page size.
//   bench_json_page_memory [MEGABYTES] [string|members]
// "string": the page's bulk is one long text member; "members": many short
// members. The page is served by a child process, so only the client's own
// copies count; the figure is the process's peak resident size (ru_maxrss)
// and the growth over the resident size before the transition.
#include "exchanges/Transition.h"
#include "support/HttpFixtures.h"
#include "support/TestSupport.h"

#include <wx/init.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace Tolvane;

namespace {

std::string BuildPage(size_t bytes, bool members)
{
    std::string page = "{\"proc\":\"TlvnWLogonProc\",\"locale.locale\":\"ja_JP\",\"exe_ver\":\"1.0.0\","
                       "\"messageid\":\"\",\"reqkey\":\"K1\",";
    page.reserve(bytes + 64);
    if (members) {
        for (size_t i = 0; page.size() < bytes; ++i) page += "\"k" + std::to_string(i) + "\":\"value of some length\",";
        page += "\"end\":1}";
    } else {
        page += "\"pad\":\"";
        page.append(bytes > page.size() ? bytes - page.size() : 0, 'x');
        page += "\"}";
    }
    return page;
}

long ResidentKb()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
    const bool members = argc > 2 && std::string(argv[2]) == "members";
    int ports[2];
    if (pipe(ports) != 0) return 1;
    const pid_t server = fork();
    if (server == 0) {
        close(ports[0]);
        Testing::HttpTestServer http;
        const std::string page = BuildPage(megabytes * 1024 * 1024, members);
        http.routes().Get("/site", [&page](const httplib::Request&, httplib::Response& res) {
            res.set_content(page, "application/json");
        });
        http.Start();
        const int port = http.port();
        if (write(ports[1], &port, sizeof port) != sizeof port) _exit(1);
        pause();
        _exit(0);
    }
    close(ports[1]);
    int port = 0;
    if (read(ports[0], &port, sizeof port) != sizeof port) return 1;

    wxInitializer init;
    Testing::SeamRecorder seams;
    Testing::ScopedNoEnvironmentProxy noProxy;
    const long before = ResidentKb();
    picojson::value json;
    wxString messageId, message, redirected;
    int pageKind = 0;
    const TransitionResult result = TransitionByTargetSite(
        nullptr, wxString::Format(wxT("http://127.0.0.1:%d/site"), port), json, messageId, message, pageKind,
        redirected);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);

    const double pageMb = static_cast<double>(megabytes);
    const double peakMb = usage.ru_maxrss / 1024.0;
    const double growthMb = (usage.ru_maxrss - before) / 1024.0;
    std::printf("page %s %.0f MB: result %d, peak resident %.0f MB, growth %.0f MB (%.1f x page)%s%s\n",
                members ? "members" : "string", pageMb, static_cast<int>(result), peakMb, growthMb,
                growthMb / pageMb, message.empty() ? "" : ", message: ", message.Left(80).utf8_str().data());
    for (const auto& m : seams.messages) std::printf("  box: %s\n", m.text.utf8_str().data());
    return result == TransitionOpenDialog ? 0 : 1;
}
