// How a page of the initial-setting wizard hands over to the next one. Ended
// first and followed by the next, a page gives the focus back to the login
// dialog behind it for a moment, and a screen reader announces the login
// dialog's link between the two pages; shown before the page ends, the next
// page takes the focus from it directly.
#pragma once

#include "dialogs/TvInitialSettingPageDef.h"

#include <wx/dialog.h>

#include <functional>
#include <utility>

namespace Tolvane {

class NextPage {
public:
    /// `show` makes, prepares and shows the next page (not modally yet); the
    /// wizard then shows it modally once this page has ended.
    void Set(std::function<void()> show) { show_ = std::move(show); }

    /// Shows the next page, when one was set, then ends `page`'s modal loop
    /// with kInitialSettingDone.
    void EndInto(wxDialog* page)
    {
        if (show_) show_();
        page->EndModal(kInitialSettingDone);
    }

private:
    std::function<void()> show_;
};

}  // namespace Tolvane
