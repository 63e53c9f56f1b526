// The HTTP library is loaded on its first call, not when the program starts.
//
// libcurl brings two dozen libraries of its own (TLS, Kerberos, LDAP, SSH,
// IDN ...); loading and relocating them at start-up cost a sizeable part of
// the time and memory before the main window shows, for a library the user
// needs only once an address is sent. The client therefore does not link it:
// this file defines the few functions the client calls, and each looks its
// real one up in the library on first use. Should the library be missing, the
// calls fail the way the library reports its own failures (no handle, an
// error code), which the transfer code already handles.
#include "base/Trace.h"

#include <curl/curl.h>

#include <dlfcn.h>

#include <cstdarg>

namespace {

// The name of the library's ABI (the one the client is built against).
constexpr const char* kLibrary = "libcurl.so.4";

void* Library()
{
    static void* const handle = [] {
        void* h = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
        if (h == nullptr) {
            const char* why = dlerror();
            TV_TRACE("the HTTP library could not be loaded: %s", Tolvane::TraceText(why));
        }
        return h;
    }();
    return handle;
}

template <typename F>
F Real(const char* name)
{
    void* h = Library();
    return h != nullptr ? reinterpret_cast<F>(dlsym(h, name)) : nullptr;
}

// The option value of the two variadic calls: a long, a pointer, a function
// pointer or a curl_off_t, each one machine word passed the same way, so it
// is handed on as it came.
void* VariadicValue(va_list& ap) { return va_arg(ap, void*); }

}  // namespace

#define TV_REAL(name) static const auto real = Real<decltype(&name)>(#name)

extern "C" {

CURLcode curl_global_init(long flags)
{
    TV_REAL(curl_global_init);
    return real != nullptr ? real(flags) : CURLE_FAILED_INIT;
}

void curl_global_cleanup(void)
{
    TV_REAL(curl_global_cleanup);
    if (real != nullptr) real();
}

CURL* curl_easy_init(void)
{
    TV_REAL(curl_easy_init);
    return real != nullptr ? real() : nullptr;
}

void curl_easy_cleanup(CURL* curl)
{
    TV_REAL(curl_easy_cleanup);
    if (real != nullptr) real(curl);
}

CURLcode curl_easy_perform(CURL* curl)
{
    TV_REAL(curl_easy_perform);
    return real != nullptr ? real(curl) : CURLE_FAILED_INIT;
}

CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...)
{
    va_list ap;
    va_start(ap, option);
    void* value = VariadicValue(ap);
    va_end(ap);
    TV_REAL(curl_easy_setopt);
    return real != nullptr ? real(curl, option, value) : CURLE_FAILED_INIT;
}

CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...)
{
    va_list ap;
    va_start(ap, info);
    void* value = VariadicValue(ap);
    va_end(ap);
    TV_REAL(curl_easy_getinfo);
    return real != nullptr ? real(curl, info, value) : CURLE_FAILED_INIT;
}

const char* curl_easy_strerror(CURLcode code)
{
    TV_REAL(curl_easy_strerror);
    return real != nullptr ? real(code) : "HTTP library not available";
}

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* text)
{
    TV_REAL(curl_slist_append);
    return real != nullptr ? real(list, text) : nullptr;
}

void curl_slist_free_all(struct curl_slist* list)
{
    TV_REAL(curl_slist_free_all);
    if (real != nullptr) real(list);
}

void curl_free(void* p)
{
    TV_REAL(curl_free);
    if (real != nullptr) real(p);
}

CURLU* curl_url(void)
{
    TV_REAL(curl_url);
    return real != nullptr ? real() : nullptr;
}

void curl_url_cleanup(CURLU* url)
{
    TV_REAL(curl_url_cleanup);
    if (real != nullptr) real(url);
}

CURLUcode curl_url_set(CURLU* url, CURLUPart part, const char* content, unsigned int flags)
{
    TV_REAL(curl_url_set);
    return real != nullptr ? real(url, part, content, flags) : CURLUE_BAD_HANDLE;
}

CURLUcode curl_url_get(CURLU* url, CURLUPart part, char** content, unsigned int flags)
{
    TV_REAL(curl_url_get);
    return real != nullptr ? real(url, part, content, flags) : CURLUE_BAD_HANDLE;
}

}  // extern "C"
