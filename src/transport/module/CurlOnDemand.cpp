// The client's libcurl functions: each calls its namesake in the module's
// table, loaded on the first call. Without the module every call fails the
// way libcurl reports a failure of its own (no handle, an error code), which
// the transfer code already handles; the trace says why.
#include "transport/CurlModule.h"

#include <cstdarg>

namespace Tolvane {

const ModuleLoad& LoadCurl() { return LoadModuleOnce<CurlTable>(kCurlModuleFile, kCurlModuleEntry); }

namespace {

const CurlTable* Table() { return static_cast<const CurlTable*>(LoadCurl().table); }

// An option value of curl_easy_setopt read as the type its option's class
// takes and handed on as that type, as libcurl reads it.
template <typename Value>
CURLcode SetOption(CURL* handle, CURLoption option, va_list& values)
{
    const Value value = va_arg(values, Value);
    const CurlTable* table = Table();
    return table != nullptr ? table->call_curl_easy_setopt(handle, option, value) : CURLE_FAILED_INIT;
}

}  // namespace

namespace OnDemand {
template <>
struct Unavailable<CURLcode> {
    static CURLcode Value() { return CURLE_FAILED_INIT; }
};
template <>
struct Unavailable<CURLUcode> {
    static CURLUcode Value() { return CURLUE_BAD_HANDLE; }
};
template <>
struct Unavailable<const char*> {
    static const char* Value() { return "the HTTP library is not available"; }
};
}  // namespace OnDemand

}  // namespace Tolvane

#define TOLVANE_CURL_FORWARDER(name, arity) TOLVANE_ON_DEMAND_FORWARDER(Tolvane::Table, name, arity)
// The two variadic functions are written out below.
#define TOLVANE_CURL_NO_FORWARDER(name)                                                                         \
    static_assert(TOLVANE_ON_DEMAND_SIGNATURE(name)::kVariadic, #name " is listed as variadic");

// The last named parameter of both is an enumeration, as the header declares
// it and as libcurl itself starts reading their values from; clang warns of
// that for any enumeration, whose values every ABI passes as an int.
#ifdef __clang__
#pragma clang diagnostic ignored "-Wvarargs"
#endif

extern "C" {

TOLVANE_CURL_CALLS(TOLVANE_CURL_FORWARDER, TOLVANE_CURL_NO_FORWARDER)

using SetoptSignature = TOLVANE_ON_DEMAND_SIGNATURE(curl_easy_setopt);
static_assert(SetoptSignature::kArity == 2);

SetoptSignature::Result(curl_easy_setopt)(SetoptSignature::Arg<0> handle, SetoptSignature::Arg<1> option, ...)
{
    va_list values;
    va_start(values, option);
    CURLcode result;
    // An option's number tells the type of its value (a long, an object, a
    // function, a curl_off_t or a blob), as the header lays them out.
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = Tolvane::SetOption<long>(handle, option, values);
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        result = Tolvane::SetOption<void*>(handle, option, values);
    else if (option < CURLOPTTYPE_OFF_T)
        result = Tolvane::SetOption<void (*)()>(handle, option, values);
    else if (option < CURLOPTTYPE_BLOB)
        result = Tolvane::SetOption<curl_off_t>(handle, option, values);
    else
        result = Tolvane::SetOption<struct curl_blob*>(handle, option, values);
    va_end(values);
    return result;
}

using GetinfoSignature = TOLVANE_ON_DEMAND_SIGNATURE(curl_easy_getinfo);
static_assert(GetinfoSignature::kArity == 2);

GetinfoSignature::Result(curl_easy_getinfo)(GetinfoSignature::Arg<0> handle, GetinfoSignature::Arg<1> info, ...)
{
    va_list values;
    va_start(values, info);
    // Whatever its type, the answer goes where the one argument points.
    void* const answer = va_arg(values, void*);
    va_end(values);
    const Tolvane::CurlTable* table = Tolvane::Table();
    return table != nullptr ? table->call_curl_easy_getinfo(handle, info, answer) : CURLE_FAILED_INIT;
}

}  // extern "C"
