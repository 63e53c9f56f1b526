// The window that starts work needing the ciphers tells the user when their
// module is missing: once a run, at the first address, before the exchange
// and in a box of its own. This program is linked as the client is and lies
// where no module is.
#include "app/TvMainUrlFrame.h"
#include "base/Settings.h"
#include "security/CipherModule.h"
#include "support/HttpFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/app.h>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

class Probe : public TvMainUrlFrame {
public:
    Probe() : TvMainUrlFrame(nullptr) {}
    void Go(const wxString& address)
    {
        m_bcbUrl->SetValue(address);
        wxCommandEvent click(wxEVT_BUTTON, m_btnGo->GetId());
        click.SetEventObject(m_btnGo);
        m_btnGo->ProcessWindowEvent(click);
    }
};

size_t Told(const SeamRecorder& seams)
{
    size_t told = 0;
    for (const auto& m : seams.messages)
        if (m.text.find(wxT("暗号処理の部品を読み込めませんでした。クライアントを入れ直して下さい。")) != wxString::npos) ++told;
    return told;
}

}  // namespace

TEST(MissingCiphersWindow, TheFirstAddressTellsOnce)
{
    ScopedAppData appData;
    SeamRecorder seams;
    GetTvProgSettings(0) = TvProgSettings();
    auto* frame = new Probe();
    frame->Show();
    wxTheApp->ProcessPendingEvents();
    EXPECT_TRUE(seams.messages.empty()) << "told before anything was asked";

    // Nothing listens there, and libcurl's module is missing too: the
    // transfer fails after the box, with a message of its own.
    const wxString address = wxString::Format(wxT("http://127.0.0.1:%d/site"), ClosedPort());
    frame->Go(address);
    ASSERT_FALSE(seams.messages.empty());
    EXPECT_EQ(Told(seams), 1u);
    const auto& box = seams.messages.front();
    EXPECT_NE(box.text.find(wxString::FromUTF8(LoadCiphers().path)), wxString::npos) << box.text;
    EXPECT_NE(box.text.find(wxString::FromUTF8(LoadCiphers().why)), wxString::npos) << box.text;
    EXPECT_EQ(box.title, wxString::FromUTF8("エラー"));
    EXPECT_TRUE(box.style & wxICON_ERROR);

    const size_t afterFirst = seams.messages.size();
    frame->Go(address);
    EXPECT_GT(seams.messages.size(), afterFirst) << "the second address was not sent";
    EXPECT_EQ(Told(seams), 1u) << "told again";
    frame->Destroy();
    wxTheApp->ProcessIdle();
}
