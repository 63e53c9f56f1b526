/*
 * Decides whether a typed address may be used and words the refusal when it may not.
 * CheckTypedAddress tests length, then characters, then the form for libcurl; the first failure
 * picks the message, and an empty string means acceptance. TypedAddressWithScheme checks nothing
 * itself.
 */
#include "exchanges/TypedAddress.h"

#include "base/Trace.h"
#include "platform/BrowserAddress.h"
#include "transport/CurlAddress.h"

#include <string>

namespace Tolvane {

namespace {

wxString U(const char* utf8) { return wxString::FromUTF8(utf8); }

}  // namespace

wxString TooLongAddressMessage()
{
    // No count: what the box holds may already have been cut by it.
    return wxString::Format(U("アドレスが長すぎるため開けません。\n開けるのは %lu 文字までのアドレスです。"),
                            static_cast<unsigned long>(kMaxTypedAddressLength));
}

wxString CheckTypedAddress(const wxString& address)
{
    // The limit is inclusive: 2000 characters pass, 2001 are refused.
    if (address.length() > kMaxTypedAddressLength) {
        TV_TRACE("refused: %lu characters", static_cast<unsigned long>(address.length()));
        return TooLongAddressMessage();
    }
    if (HoldsBlankOrControl(address)) {
        TV_TRACE("refused: a blank, control or format character");
        return U("アドレスに空白、制御文字または目に見えない書式文字が含まれているため開けません。\n") + address;
    }
    // Only the result code matters here; the converted address is dropped.
    std::string ignored;
    // Only Ok returns empty. Without a default, a result that has no case ends in the general
    // refusal below, not in acceptance.
    switch (CurlAddressForm(address, ignored)) {
        case CurlAddressResult::Ok:
            return wxString();
        case CurlAddressResult::UserInfo:
            // The address is not repeated: what stands before "@" may be a password.
            TV_TRACE("refused: user information");
            return U("アドレスにユーザー名またはパスワード（「@」の前の部分）が含まれているため開けません。\n"
                     "ユーザー名とパスワードを含まないアドレスを入力してください。");
        case CurlAddressResult::BadHost:
            TV_TRACE("refused: the host name has no ASCII form");
            return U("アドレスのホスト名を国際化ドメイン名として変換できないため開けません。\n") + address;
        case CurlAddressResult::Malformed:
            break;
    }
    TV_TRACE("refused: not readable as an address");
    return U("アドレスの形式が正しくないため開けません。\n") + address;
}

wxString TypedAddressWithScheme(const wxString& address)
{
    return HasAddressScheme(address) ? address : wxT("http://") + address;
}

}  // namespace Tolvane
