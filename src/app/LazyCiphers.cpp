// The client's cipher functions: each hands its call on to the cipher module,
// loaded on the first call (see security/CipherModule.h). Only the client
// links this file; everything else links the ciphers themselves.
//
// A module that cannot be loaded is an installation fault: the user is told
// once, and every call fails the way the ciphers report their own failures
// (empty text, ok = false), which the exchanges already handle.
#include "security/CipherModule.h"

#include "base/Trace.h"
#include "platform/Platform.h"
#include "platform/Process.h"
#include "platform/Seams.h"

#include <wx/thread.h>

#include <dlfcn.h>

#include <mutex>

namespace Tolvane {

namespace {

// The module lies in the folder of the helpers the client ships: the
// package's private folder once installed, beside the client in the build tree.
std::string ModulePath() { return Platform::DefaultHelperFolder() + "/" + kCipherModuleFile; }

struct Loaded {
    const CipherTable* table = nullptr;
    std::string path;
    std::string why;
};

const Loaded& Module()
{
    static Loaded loaded;
    static std::once_flag once;
    std::call_once(once, [] {
        loaded.path = ModulePath();
        void* handle = dlopen(loaded.path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* why = dlerror();
            loaded.why = why != nullptr ? why : "dlopen";
        } else {
            const auto entry = reinterpret_cast<decltype(&tolvane_cipher_table)>(dlsym(handle, kCipherTableSymbol));
            const CipherTable* table = entry != nullptr ? entry() : nullptr;
            if (table != nullptr && table->version == kCipherTableVersion)
                loaded.table = table;
            else
                loaded.why = "the module is not the one this client was built with";
        }
        if (loaded.table != nullptr) return;
        TV_TRACE("Error: the cipher module %s could not be loaded: %s", wxString::FromUTF8(loaded.path.c_str()),
                 TraceText(loaded.why.c_str()));
        if (wxThread::IsMain()) {
            Seams::MessageBox(wxString::Format(wxT("暗号処理の部品を読み込めませんでした。クライアントを入れ直して下さい。\n\n%s\n%s"),
                                               wxString::FromUTF8(loaded.path.c_str()),
                                               wxString::FromUTF8(loaded.why.c_str())),
                              wxString::FromUTF8("エラー"), wxOK | wxICON_ERROR, nullptr);
        }
    });
    return loaded;
}

const CipherTable* Table() { return Module().table; }

void Failed(bool* ok)
{
    if (ok != nullptr) *ok = false;
}

}  // namespace

wxString GetEncStr(const wxString& data, const wxString& key, const wxString& vec, bool insertLineBreaks)
{
    const CipherTable* t = Table();
    return t != nullptr ? t->getEncStr(data, key, vec, insertLineBreaks) : wxString();
}

wxString GetDecStr(const wxString& data, const wxString& key, const wxString& vec, bool* ok)
{
    if (const CipherTable* t = Table()) return t->getDecStr(data, key, vec, ok);
    Failed(ok);
    return wxString();
}

wxString GetRsaEncStr(const wxString& source, const wxString& publicKey, bool* ok)
{
    if (const CipherTable* t = Table()) return t->getRsaEncStr(source, publicKey, ok);
    Failed(ok);
    return wxString();
}

wxString Sha1Hex(const wxString& text)
{
    const CipherTable* t = Table();
    return t != nullptr ? t->sha1Hex(text) : wxString();
}

bool IsPackageSigningKey(const std::string& publicKeyBase64)
{
    const CipherTable* t = Table();
    return t != nullptr && t->isPackageSigningKey(publicKeyBase64);
}

bool VerifyDetachedSignature(const std::string& publicKeyBase64, const std::string& message,
                             const std::string& signature)
{
    const CipherTable* t = Table();
    return t != nullptr && t->verifyDetachedSignature(publicKeyBase64, message, signature);
}

std::string Sha256FileHex(const std::string& path)
{
    const CipherTable* t = Table();
    return t != nullptr ? t->sha256FileHex(path) : std::string();
}

}  // namespace Tolvane
