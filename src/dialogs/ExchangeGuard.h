// Keeps one exchange at a time per window: while a service exchange runs, the
// window's event loop still turns (message boxes, the identifier's pauses), so
// a second click or a second Enter would otherwise start a second exchange
// over the first one.
#pragma once

#include <wx/utils.h>
#include <wx/window.h>

#include <initializer_list>
#include <vector>

namespace Tolvane {

/// Marks an exchange as running: sets `running`, shows the busy cursor and
/// disables the given controls; all three are undone however the scope is left.
/// When `running` was already set it does nothing and converts to false, so a
/// handler can begin with `ExchangeGuard guard(flag, {...}); if (!guard) return;`.
class ExchangeGuard {
public:
    ExchangeGuard(bool& running, std::initializer_list<wxWindow*> controls) : running_(running)
    {
        if (running_) return;
        acquired_ = true;
        running_ = true;
        for (wxWindow* control : controls) {
            if (control != nullptr && control->IsEnabled()) {
                control->Disable();
                disabled_.push_back(control);
            }
        }
        wxBeginBusyCursor();
    }
    ~ExchangeGuard()
    {
        if (!acquired_) return;
        wxEndBusyCursor();
        for (wxWindow* control : disabled_) control->Enable();
        running_ = false;
    }
    ExchangeGuard(const ExchangeGuard&) = delete;
    ExchangeGuard& operator=(const ExchangeGuard&) = delete;

    explicit operator bool() const { return acquired_; }

private:
    bool& running_;
    bool acquired_ = false;
    std::vector<wxWindow*> disabled_;
};

}  // namespace Tolvane
