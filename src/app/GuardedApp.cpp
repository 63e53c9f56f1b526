#include "app/GuardedApp.h"

#include "base/Trace.h"
#include "platform/Seams.h"

#include <exception>
#include <string>

namespace Tolvane {

namespace {

/// What the caught exception says, for the trace only: the user gets the
/// fixed text, never a library's message in English.
wxString CurrentExceptionDescription()
{
    try {
        throw;
    } catch (const std::exception& e) {
        // A message built from hostile input can be long; a line of it is enough.
        return wxString::FromUTF8(std::string(e.what()).substr(0, 200));
    } catch (...) {
        return wxT("(not a std::exception)");
    }
}

void ReportCurrentException(const char* where)
{
    TV_TRACE("%s: %s", where, CurrentExceptionDescription());
    try {
        Seams::MessageBox(EscapedExceptionText(), wxString::FromUTF8("エラー"),
                          wxOK | wxICON_ERROR | wxCENTRE, nullptr);
    } catch (...) {
        // Nothing more can be done; the box itself must not bring the program down.
        TV_TRACE("the report itself failed");
    }
}

}  // namespace

wxString EscapedExceptionText()
{
    return wxString::FromUTF8(
        "予期しないエラーが発生したため、操作を中止しました。\n"
        "もう一度操作してください。繰り返し発生する場合はアプリケーションを再起動してください。");
}

bool GuardedApp::OnExceptionInMainLoop()
{
    ReportCurrentException("exception in an event handler");
    return true;
}

void GuardedApp::OnUnhandledException()
{
    ReportCurrentException("unhandled exception");
}

}  // namespace Tolvane
