#include "base/Trace.h"

#include "base/TraceMask.h"
#include "platform/Platform.h"

#include <wx/log.h>

#include <ctime>

namespace Tolvane {

// The trace is always produced. Only the toolkit's process-wide logging flag
// (and a thread's own flag) can silence it: its level threshold is not asked,
// because the toolkit's own entry lowers it to the info level outside debug
// builds, which would leave the installed client without a single record.
// A record nobody hears is not even formatted: it would be discarded anyway.
bool TraceEnabled() { return wxLog::IsEnabled() && Platform::TraceListening(); }

std::string QualifiedFunctionName(const char* pretty)
{
    if (pretty == nullptr) return std::string();
    std::string s(pretty);
    // The parameter list starts at the first "(" outside template brackets.
    int angle = 0;
    size_t open = std::string::npos;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '<') ++angle;
        else if (c == '>') --angle;
        else if (c == '(' && angle <= 0) {
            // "operator()" keeps its own parentheses.
            if (i >= 8 && s.compare(i - 8, 8, "operator") == 0 && i + 1 < s.size() && s[i + 1] == ')') {
                ++i;
                continue;
            }
            open = i;
            break;
        }
    }
    std::string head = s.substr(0, open);
    angle = 0;
    for (size_t i = head.size(); i-- > 0;) {
        char c = head[i];
        if (c == '>') ++angle;
        else if (c == '<') --angle;
        else if (c == ' ' && angle == 0) return head.substr(i + 1);
    }
    return head;
}

void TraceWrite(const char* file, int line, const char* prettyFunction, const wxString& message)
{
    Platform::TraceRecord r;
    r.level = wxLOG_Debug;
    r.file = file ? file : "";
    r.line = line;
    r.function = QualifiedFunctionName(prettyFunction);
    r.time = static_cast<std::int64_t>(std::time(nullptr));
    r.thread = Platform::CurrentThreadId();
    const wxString shown = MaskTraceMessage(message);
    // As the debugger target writes it: tabs widened, line feeds as CR LF.
    wxString m;
    m.reserve(shown.length() + 2);
    for (wxString::const_iterator it = shown.begin(); it != shown.end(); ++it) {
        wxUniChar c = *it;
        if (c == wxT('\t'))
            m += wxT("        ");
        else if (c == wxT('\n'))
            m += wxT("\r\n");
        else
            m += c;
    }
    m += wxT("\r\n");
    r.message = m;
    Platform::TraceSend(r);
}

}  // namespace Tolvane
