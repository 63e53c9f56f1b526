// libcurl on demand: it brings two dozen libraries of its own (TLS, Kerberos,
// LDAP, SSH ...). Linked into the client, they raised its peak memory before
// the main window showed by 5.3 MB (5.8 MB on Debian 13), from 1.23 to 1.39
// times a minimal frame's, for a library needed only once an address is
// sent. The client therefore takes libcurl from the module tolvane-curl.so,
// linked against it, loaded on the first call of any of the functions below
// (see base/OnDemandModule.h).
//
// A libcurl function the client calls is added to this list, and to nothing
// else. One it calls that is not here has no definition in the client, which
// links without libcurl: the build stops.
#pragma once

#include "base/OnDemandModule.h"

#include <curl/curl.h>

// Each fixed entry with its number of arguments, checked against the header.
#define TOLVANE_CURL_CALLS(FIXED, VARIADIC)                                                                     \
    FIXED(curl_global_init, 1) FIXED(curl_global_cleanup, 0) FIXED(curl_easy_init, 0)                           \
    FIXED(curl_easy_cleanup, 1) FIXED(curl_easy_perform, 1) VARIADIC(curl_easy_setopt)                          \
    VARIADIC(curl_easy_getinfo) FIXED(curl_easy_strerror, 1) FIXED(curl_slist_append, 2)                        \
    FIXED(curl_slist_free_all, 1) FIXED(curl_free, 1) FIXED(curl_url, 0) FIXED(curl_url_cleanup, 1)             \
    FIXED(curl_url_set, 4) FIXED(curl_url_get, 4)

namespace Tolvane {

/// The module's file, in the client's helper folder (Platform::DefaultHelperFolder).
constexpr const char* kCurlModuleFile = "tolvane-curl.so";
/// The module's entry (a ModuleEntry).
constexpr const char* kCurlModuleEntry = "tolvane_curl_table";

/// What the module hands out: libcurl's functions, as its header declares them.
struct CurlTable {
    TOLVANE_TABLE_MEMBERS(TOLVANE_CURL_CALLS)
};

/// Loads the module now unless that was tried before (once a run, on any
/// thread) and tells how it went. A program that links libcurl itself always has it.
const ModuleLoad& LoadCurl();

}  // namespace Tolvane
