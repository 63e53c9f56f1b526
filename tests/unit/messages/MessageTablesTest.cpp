/*
 * Compares the tables of transfer results and HTTP statuses row by row with lists kept here by
 * hand, so a lost, added, moved or renamed row fails. The transfer codes are computed by counting
 * up and leaving out the obsolete ones, then matched by position with the list of names; the HTTP
 * list carries code and reason together. Because rows are matched by index, each test first
 * asserts that the sizes agree. A table change therefore needs the same change here, at the same
 * place.
 */
#include "transport/MessageTables.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <set>
#include <vector>

using namespace Tolvane;

namespace {

// Names in ascending code order, as libcurl 7.43 numbers them, obsolete codes left out.
const char* const kCurlNames[] = {
    "OK", "UNSUPPORTED_PROTOCOL", "FAILED_INIT", "URL_MALFORMAT", "NOT_BUILT_IN", "COULDNT_RESOLVE_PROXY",
    "COULDNT_RESOLVE_HOST", "COULDNT_CONNECT", "FTP_WEIRD_SERVER_REPLY", "REMOTE_ACCESS_DENIED",
    "FTP_ACCEPT_FAILED", "FTP_WEIRD_PASS_REPLY", "FTP_ACCEPT_TIMEOUT", "FTP_WEIRD_PASV_REPLY",
    "FTP_WEIRD_227_FORMAT", "FTP_CANT_GET_HOST", "HTTP2", "FTP_COULDNT_SET_TYPE", "PARTIAL_FILE",
    "FTP_COULDNT_RETR_FILE", "QUOTE_ERROR", "HTTP_RETURNED_ERROR", "WRITE_ERROR", "UPLOAD_FAILED",
    "READ_ERROR", "OUT_OF_MEMORY", "OPERATION_TIMEDOUT", "FTP_PORT_FAILED", "FTP_COULDNT_USE_REST",
    "RANGE_ERROR", "HTTP_POST_ERROR", "SSL_CONNECT_ERROR", "BAD_DOWNLOAD_RESUME", "FILE_COULDNT_READ_FILE",
    "LDAP_CANNOT_BIND", "LDAP_SEARCH_FAILED", "FUNCTION_NOT_FOUND", "ABORTED_BY_CALLBACK",
    "BAD_FUNCTION_ARGUMENT", "INTERFACE_FAILED", "TOO_MANY_REDIRECTS", "UNKNOWN_OPTION",
    "TELNET_OPTION_SYNTAX", "PEER_FAILED_VERIFICATION", "GOT_NOTHING", "SSL_ENGINE_NOTFOUND",
    "SSL_ENGINE_SETFAILED", "SEND_ERROR", "RECV_ERROR", "SSL_CERTPROBLEM", "SSL_CIPHER", "SSL_CACERT",
    "BAD_CONTENT_ENCODING", "LDAP_INVALID_URL", "FILESIZE_EXCEEDED", "USE_SSL_FAILED", "SEND_FAIL_REWIND",
    "SSL_ENGINE_INITFAILED", "LOGIN_DENIED", "TFTP_NOTFOUND", "TFTP_PERM", "REMOTE_DISK_FULL", "TFTP_ILLEGAL",
    "TFTP_UNKNOWNID", "REMOTE_FILE_EXISTS", "TFTP_NOSUCHUSER", "CONV_FAILED", "CONV_REQD",
    "SSL_CACERT_BADFILE", "REMOTE_FILE_NOT_FOUND", "SSH", "SSL_SHUTDOWN_FAILED", "AGAIN", "SSL_CRL_BADFILE",
    "SSL_ISSUER_ERROR", "FTP_PRET_FAILED", "RTSP_CSEQ_ERROR", "RTSP_SESSION_ERROR", "FTP_BAD_FILE_LIST",
    "CHUNK_FAILED", "NO_CONNECTION_AVAILABLE", "SSL_PINNEDPUBKEYNOTMATCH", "SSL_INVALIDCERTSTATUS",
};

// Gaps in the numbering, which shift names against codes: 20 is left out, so the name at index 20,
// QUOTE_ERROR, belongs to code 21. Adding a code here without removing its name above makes the
// sizes differ.
const std::set<int> kObsoleteCurlCodes = {20, 24, 29, 32, 40, 44, 46, 50, 57};

// Must stand in the same order as the table, since the test compares by index and does not search
// by code.
const std::pair<int, const char*> kHttpRows[] = {
    {100, "Continue"}, {101, "Switching Protocols"}, {102, "Processing"}, {200, "OK"}, {201, "Created"},
    {202, "Accepted"}, {203, "Non-Authoritative Information"}, {204, "No Content"}, {205, "Reset Content"},
    {206, "Partial Content"}, {207, "Multi-Status"}, {208, "Already Reported"}, {226, "IM Used"},
    {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"},
    {304, "Not Modified"}, {305, "Use Proxy"}, {306, "(Unused)"}, {307, "Temporary Redirect"},
    {308, "Permanent Redirect"}, {400, "Bad Request"}, {401, "Unauthorized"}, {402, "Payment Required"},
    {403, "Forbidden"}, {404, "Not Found"}, {405, "Method Not Allowed"}, {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"}, {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"},
    {411, "Length Required"}, {412, "Precondition Failed"}, {413, "Payload Too Large (RFC 7231)"},
    {414, "URI Too Long (RFC 7231)"}, {415, "Unsupported Media Type"}, {416, "Range Not Satisfiable (RFC 7233)"},
    {417, "Expectation Failed"}, {418, "I'm a teapot"}, {422, "Unprocessable Entity"}, {423, "Locked"},
    {424, "Failed Dependency"}, {426, "Upgrade Required"}, {500, "Internal Server Error"},
    {501, "Not Implemented"}, {502, "Bad Gateway"}, {503, "Service Unavailable"}, {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"}, {506, "Variant Also Negotiates"}, {507, "Insufficient Storage"},
    {509, "Bandwidth Limit Exceeded"}, {510, "Not Extended"},
};

// Codes whose row must have an empty Japanese text. A row that gains a text has to be taken out of
// this set.
const std::set<int> kHttpRowsWithoutText = {207, 208, 226, 306, 308, 418, 422, 423, 424, 426, 506, 507, 509, 510};

}  // namespace

// Names and codes are checked against the hand-written lists first, then a few rows against the
// constants in curl.h. The second step does not depend on those lists, so it also catches a
// mistake made alike in the table and in the lists.
TEST(MessageTables, TransferRowsFollowLibcurlNumberingAndAllCarryTexts)
{
    const std::vector<TransferResultRow>& table = GetTransferResultTable();
    std::vector<int> expectedCodes;
    // 91 is the code of the last name, SSL_INVALIDCERTSTATUS. The 92 codes from 0 to 91 less the 9
    // obsolete ones leave 83 rows.
    for (int code = 0; code <= 91; ++code)
        if (!kObsoleteCurlCodes.count(code)) expectedCodes.push_back(code);
    // Both size checks must stop the test, because the loop uses one index for the table, the
    // codes and the names.
    ASSERT_EQ(table.size(), expectedCodes.size());
    ASSERT_EQ(table.size(), std::size(kCurlNames));
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(kCurlNames[i]);
        EXPECT_EQ(table[i].code, expectedCodes[i]);
        EXPECT_EQ(table[i].name, wxString::FromUTF8(kCurlNames[i]));
        // Unlike the HTTP rows, no transfer row may lack a text, in English or in either Japanese
        // field.
        EXPECT_FALSE(table[i].enMsg.empty());
        EXPECT_FALSE(table[i].jpMsg1.empty());
        EXPECT_FALSE(table[i].jpMsg2.empty());
    }
    // A few anchors against the library's own numbering, so a shifted row shows up.
    const std::pair<CURLcode, const char*> anchors[] = {
        {CURLE_COULDNT_CONNECT, "COULDNT_CONNECT"},     {CURLE_WRITE_ERROR, "WRITE_ERROR"},
        {CURLE_OPERATION_TIMEDOUT, "OPERATION_TIMEDOUT"}, {CURLE_SSL_CONNECT_ERROR, "SSL_CONNECT_ERROR"},
        {CURLE_SEND_ERROR, "SEND_ERROR"}, {CURLE_RECV_ERROR, "RECV_ERROR"},
        {CURLE_SSL_CACERT_BADFILE, "SSL_CACERT_BADFILE"}, {CURLE_SSL_INVALIDCERTSTATUS, "SSL_INVALIDCERTSTATUS"},
    };
    for (const auto& a : anchors) {
        // Searches by code and not by position, so the result does not rest on the order checked
        // above.
        auto it = std::find_if(table.begin(), table.end(), [&](const TransferResultRow& r) { return r.code == a.first; });
        // Has to be fatal: the next line reads through the iterator, which must not be the end.
        ASSERT_NE(it, table.end()) << a.second;
        EXPECT_EQ(it->name, wxString::FromUTF8(a.second));
    }
}

// Order, codes and reasons must match exactly, and so must the places where the Japanese text is
// missing.
TEST(MessageTables, HttpRowsInOrderWithTextsExactlyWhereExpected)
{
    const std::vector<HttpStatusRow>& table = GetHttpStatusTable();
    ASSERT_EQ(table.size(), std::size(kHttpRows));
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(kHttpRows[i].first);
        EXPECT_EQ(table[i].code, kHttpRows[i].first);
        EXPECT_EQ(table[i].reason, wxString::FromUTF8(kHttpRows[i].second));
        // Works in both directions: a listed code that has a text fails, and so does an unlisted
        // one without.
        EXPECT_EQ(table[i].jpMsg.empty(), kHttpRowsWithoutText.count(table[i].code) == 1);
    }
    // Gives an empty string for a code that is not in the table, so on its own it cannot tell a
    // missing row from one without text.
    auto text = [&](int code) {
        for (const HttpStatusRow& r : table)
            if (r.code == code) return r.jpMsg;
        return wxString();
    };
    // Both codes must share one text. Two empty strings would also compare equal, but neither code
    // is in kHttpRowsWithoutText, so the loop above would already have reported them.
    EXPECT_EQ(text(102), text(200));
}
