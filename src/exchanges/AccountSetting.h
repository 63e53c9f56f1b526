// The way to the service's account (user settings) pages from the login
// dialog: the logon page names an address on the manager site, which answers
// with a sign-on hand-over page; its link, posted to, gives the account logon
// page from which the account setting dialog is built.
#pragma once

#include <picojson.h>
#include <wx/string.h>

#include <string_view>

namespace Tolvane {

/// Fetches `address` (the logon page's "userconfig"), checks that the answer
/// is the sign-on hand-over page, posts to its link (joined to the scheme and
/// host of `address`, never of a redirect target) and parses the reply into
/// `json`. True when the reply is a JSON object. On false `message` holds the
/// parse error of the reply when that was the failure, else it is left empty;
/// transfer and HTTP failures of either request have been shown already.
/// `messageId` is accepted and never written.
bool PrepareAccountSetting(const wxString& address, picojson::value& json, wxString& messageId,
                           wxString& message);

/// The manager site's sign-on hand-over page (page given as UTF-8 bytes): the
/// title "<title>Tolvane</title>" exactly as written, a meta refresh and a link
/// to "svh?toid=signon" (those two in any case).
bool IsAccountSignOnPage(std::string_view utf8Page);

}  // namespace Tolvane
