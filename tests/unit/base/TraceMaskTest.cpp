// Which values a trace record may show: the masking every record's message passes through.
#include "base/TraceMask.h"

#include <gtest/gtest.h>

using namespace Tolvane;

// Runs whole messages through MaskTraceMessage and compares the complete result, so a case fails
// both when a secret shows and when harmless text is lost. Names count only as a whole: n, p and
// reqkey are hidden, pn, xn and preqkey are not.
TEST(TraceMask, HidesSecretValuesAndLeavesTheRestReadable)
{
    // How far a mask reaches depends on the form of the value. An address parameter ends at a
    // delimiter such as &, #, a blank or a comma, so ", found = 1" survives. A named value like
    // userId may itself hold commas and line feeds, so all that follows goes. A JSON string ends
    // at its closing quote, and an escaped quote inside it does not count.
    const struct {
        // The text as the trace statement would have formatted it.
        const wchar_t* message;
        // The text expected in the record. A hidden value becomes three asterisks whatever its
        // length; an empty one, as in "n=&p=", stays empty.
        const wchar_t* shown;
    } cases[] = {
        // Address parameters, wherever the address stands.
        {L"url = http://h:1/tolvane/sve;jsessionid=ABC123?toid=w.WReissuePwd&st=F",
         L"url = http://h:1/tolvane/sve;jsessionid=***?toid=w.WReissuePwd&st=F"},
        {L"urlSve = /tolvane/sve;jsessionid=S-1", L"urlSve = /tolvane/sve;jsessionid=***"},
        {L"hand-back = http://h/svh?reqkey=RK9&toid=w.WRtnResult&cl=sa",
         L"hand-back = http://h/svh?reqkey=***&toid=w.WRtnResult&cl=sa"},
        {L"text = http://h/svh?toid=m.MSetpcPage&n=123456789",
         L"text = http://h/svh?toid=m.MSetpcPage&n=***"},
        {L"url = http://h/svh?n=12%2034#top", L"url = http://h/svh?n=***#top"},
        {L"link = http://h/svh?toid=w.WReissuePwd&st=C&p=TOKEN42, found = 1",
         L"link = http://h/svh?toid=w.WReissuePwd&st=C&p=***, found = 1"},
        {L"a = http://h/x?reqkey=A b = http://h/y?reqkey=B", L"a = http://h/x?reqkey=*** b = http://h/y?reqkey=***"},
        {L"body = n=123456789&toid=m.MConf", L"body = n=***&toid=m.MConf"},
        // Named values: the rest of the message goes, whatever the value holds.
        {L"userId = taro", L"userId = ***"},
        {L"url = x, keyVersion = 2, userId = a, b = c\nd", L"url = x, keyVersion = 2, userId = ***"},
        {L"  is3dp.userId = hanako", L"  is3dp.userId = ***"},
        {L"jsessionid = S1", L"jsessionid = ***"},
        {L"uname = taro", L"uname = ***"},
        // The same secrets in JSON, as the parser's error text quotes a reply.
        {L"Error: syntax error at line 1 near: y\",\"url/sve\":\"/tolvane/sve;jsessionid=S9\",\"reqkey\":\"M4ib\"}",
         L"Error: syntax error at line 1 near: y\",\"url/sve\":\"/tolvane/sve;jsessionid=***\",\"reqkey\":\"***\"}"},
        {L"near: \"reqkey\" : \"M4i\\\"b\", \"jsessionid\":\"S1\",\"uname\":\"%e5%a4%aa\"",
         L"near: \"reqkey\" : \"***\", \"jsessionid\":\"***\",\"uname\":\"***\""},
        {L"page = {\"n\":123456789,\"p\":\"TOKEN\",\"id\":\"L1\",\"u\":\"U1\",\"userId\":\"taro\"}",
         L"page = {\"n\":***,\"p\":\"***\",\"id\":\"***\",\"u\":\"***\",\"userId\":\"***\"}"},
        // A value the excerpt cut off is hidden to the end.
        {L"near: ...,\"reqkey\":\"M4ibQx", L"near: ...,\"reqkey\":\"***"},
        // JSON quoted inside a JSON text.
        {L"body = {\"page\":\"{\\\"reqkey\\\":\\\"K1\\\"}\"}", L"body = {\"page\":\"{\\\"reqkey\\\":\\\"***\\\"}\"}"},
        // User information in an address, with or without its scheme.
        {L"url = http://user:pw@127.0.0.1:8080/site", L"url = http://***@127.0.0.1:8080/site"},
        {L"url = HTTPS://a%40b:p@w@host/x?y=@z", L"url = HTTPS://***@host/x?y=@z"},
        {L"text = user:pw@host/page", L"text = ***@host/page"},
        {L"body = toid=gateway&ref=http://u:p@h/", L"body = toid=gateway&ref=http://***@h/"},
        {L"{\"tourl\":\"http://u:p@h/done\"}", L"{\"tourl\":\"http://***@h/done\"}"},
        // Look-alikes stay.
        {L"keyVersion = 2, version=3, exe_ver = 1.0", L"keyVersion = 2, version=3, exe_ver = 1.0"},
        {L"body = p1=abc&p2=def&step=A&toid=w.WSign", L"body = p1=abc&p2=def&step=A&toid=w.WSign"},
        {L"url = http://h/svh?toid=login&pn=5&xn=6&preqkey=7", L"url = http://h/svh?toid=login&pn=5&xn=6&preqkey=7"},
        {L"otheruserId = x, myjsessionid = y", L"otheruserId = x, myjsessionid = y"},
        {L"url = http://h/svh?n=&p=", L"url = http://h/svh?n=&p="},
        {L"{\"messageid\":\"W1\",\"version\":\"2\",\"ids\":[1],\"pn\":5}",
         L"{\"messageid\":\"W1\",\"version\":\"2\",\"ids\":[1],\"pn\":5}"},
        {L"url = http://h/x@y", L"url = http://h/x@y"},
        {L"msg = アドレスにユーザー名またはパスワード（「@」の前の部分）が含まれているため開けません。",
         L"msg = アドレスにユーザー名またはパスワード（「@」の前の部分）が含まれているため開けません。"},
        {L"", L""},
    };
    // For user information the last @ before the path decides: "a%40b:p@w@host/x?y=@z" loses all
    // up to the second @ and keeps host. An @ after the first slash, as in "h/x@y", belongs to the
    // path and hides nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(wxString(c.message).utf8_string());
        // Both sides are turned into UTF-8, so a failure prints the Japanese case as readable text
        // instead of wide-character codes.
        EXPECT_EQ(MaskTraceMessage(c.message).utf8_string(), wxString(c.shown).utf8_string());
    }
}
