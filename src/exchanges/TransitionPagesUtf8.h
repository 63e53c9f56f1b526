// The page recognisers on UTF-8 bytes. Every marker of the service's pages is
// ASCII, and an ASCII byte never occurs inside the UTF-8 form of another
// character, so a search in the bytes finds exactly what a search in the wide
// text finds, without converting a large page first.
#pragma once

#include "exchanges/TransitionPages.h"

#include <string_view>

namespace Tolvane {

/// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

namespace Utf8Pages {

bool IsTolvaneGatewaySite(std::string_view page);
bool IsTolvaneManagerSite(std::string_view page);
bool IsLogonProcPage(std::string_view page);
bool IsAccountLogonPage(std::string_view page);
bool IsSamlRelayPage(std::string_view page);
/// The page's class in the transition's order of tests.
TargetPageClass Classify(std::string_view page);

}  // namespace Utf8Pages
}  // namespace Tolvane
