// What every transition test needs: recorded seams, a clean settings record in
// a temporary application-data folder, no proxies from the environment, the
// test CA trusted, and one call of the transition with all its out-values.
#pragma once

#include "base/Settings.h"
#include "exchanges/Transition.h"
#include "exchanges/VersionCheck.h"
#include "support/HttpFixtures.h"
#include "support/TestSupport.h"
#include "transport/JsonReply.h"

#include <gtest/gtest.h>

#include <string>

namespace Tolvane {
namespace Testing {

struct TransitionOutcome {
    int result = -1;
    int pageKind = -1;
    picojson::value json;
    wxString messageId;
    wxString message;
    wxString redirectedUrl;

    std::string JsonText(const char* key) const
    {
        if (!json.is<picojson::object>()) return std::string();
        const auto& obj = json.get<picojson::object>();
        const auto it = obj.find(key);
        return it != obj.end() && it->second.is<std::string>() ? it->second.get<std::string>() : std::string();
    }
};

class TransitionTest : public ::testing::Test {
protected:
    // The reply check runs the client's own version gate, as in the application.
    TransitionTest()
    {
        GetTvProgSettings(0) = TvProgSettings();
        SetVersionGate(CheckVersionGate);
    }
    ~TransitionTest() override
    {
        GetTvProgSettings(0) = TvProgSettings();
        SetVersionGate(nullptr);
    }

    TransitionOutcome Run(const std::string& url)
    {
        TransitionOutcome o;
        o.result = TransitionByTargetSite(nullptr, wxString::FromUTF8(url), o.json, o.messageId, o.message,
                                          o.pageKind, o.redirectedUrl);
        return o;
    }

    /// Texts of the message boxes shown so far.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (const auto& m : seams.messages) texts.push_back(m.text.utf8_string());
        return texts;
    }
    /// Addresses handed to the browser so far.
    std::vector<std::string> BrowserAddresses() const
    {
        std::vector<std::string> addresses;
        for (const auto& b : seams.browserStarts) addresses.push_back(b.second.utf8_string());
        return addresses;
    }

    SeamRecorder seams;
    ScopedAppData appData;
    ScopedNoEnvironmentProxy noProxy;
    ScopedTrustTestCa trustCa;
};

}  // namespace Testing
}  // namespace Tolvane
