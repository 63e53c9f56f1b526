// The one symbol the libcurl module exports: libcurl's functions, taken by
// their addresses here, where the module is linked against libcurl.
#include "transport/CurlModule.h"

TOLVANE_MODULE_ENTRY(tolvane_curl_table, Tolvane::CurlTable, TOLVANE_CURL_CALLS)
