#include "base/OnDemandModule.h"

#include "base/Trace.h"
#include "platform/Process.h"

#include <wx/dynlib.h>
#include <wx/log.h>
#include <wx/thread.h>

namespace Tolvane {

namespace {

// wx tells why a library did not load through its log, which the user would
// see as a box of its own at some later moment. While a module loads, what is
// logged is kept instead, as the reason given back to the caller.
class LoadMessages : public wxLog {
public:
    LoadMessages() : main_(wxThread::IsMain())
    {
        previous_ = main_ ? wxLog::SetActiveTarget(this) : wxLog::SetThreadActiveTarget(this);
    }
    ~LoadMessages() override
    {
        if (main_)
            wxLog::SetActiveTarget(previous_);
        else
            wxLog::SetThreadActiveTarget(previous_);
    }
    LoadMessages(const LoadMessages&) = delete;
    LoadMessages& operator=(const LoadMessages&) = delete;

    std::string Text() const { return text_; }

protected:
    void DoLogRecord(wxLogLevel /*level*/, const wxString& message, const wxLogRecordInfo& /*info*/) override
    {
        if (!text_.empty()) text_ += "; ";
        text_ += message.utf8_string();
    }

private:
    const bool main_;
    wxLog* previous_ = nullptr;
    std::string text_;
};

}  // namespace

ModuleLoad LoadHelperModule(const char* file, const char* entry, unsigned version)
{
    ModuleLoad load;
    load.path = Platform::DefaultHelperFolder() + "/" + file;
    wxDynamicLibrary library;
    const void* table = nullptr;
    {
        LoadMessages messages;
        // Every symbol the module needs is bound now, so that a module that
        // does not fit this program fails here and not at some later call.
        if (library.Load(wxString::FromUTF8(load.path), wxDL_NOW | wxDL_VERBATIM)) {
            bool found = false;
            void* symbol = library.GetSymbol(wxString::FromUTF8(entry), &found);
            if (found && symbol != nullptr) table = reinterpret_cast<ModuleEntry>(symbol)();
            if (table == nullptr || *static_cast<const unsigned*>(table) != version) {
                table = nullptr;
                load.why = "the module is not the one this client was built with";
            }
        } else {
            load.why = messages.Text();
            if (load.why.empty()) load.why = "it could not be loaded";
        }
    }
    if (table == nullptr) {
        TV_TRACE("Error: the module %s could not be loaded: %s", wxString::FromUTF8(load.path),
                 wxString::FromUTF8(load.why));
        return load;
    }
    // Its functions are called for the rest of the run.
    library.Detach();
    load.loaded = true;
    load.table = table;
    TV_TRACE("loaded %s", wxString::FromUTF8(load.path));
    return load;
}

}  // namespace Tolvane
