#include "exchanges/TagHelpers.h"

#include "base/Trace.h"

namespace Tolvane {

bool FindTagPositionById(const wxString& src, const wxString& id, size_t start, size_t& retStart,
                         size_t& retLength)
{
    TV_TRACE("id = %s, start = %zu", id, start);
    if (src.empty() || id.empty()) return false;

    // Pages write the id with either quote, and sometimes only as bare text.
    size_t found = src.find(wxT("id=\"") + id + wxT("\""));
    if (found == wxString::npos) found = src.find(wxT("id='") + id + wxT("'"));
    if (found == wxString::npos) found = src.find(id);
    if (found == wxString::npos) return false;

    const size_t open = src.rfind(wxT('<'), found);
    if (open == wxString::npos) return false;
    const size_t close = src.find(wxT('>'), found);
    if (close == wxString::npos) return false;

    retStart = open;
    retLength = close - open + 1;
    TV_TRACE("retStart = %zu, retLength = %zu", retStart, retLength);
    return true;
}

bool FindTagPositionByName(const wxString& src, const wxString& name, size_t start,
                           size_t& retStart, size_t& retLength)
{
    TV_TRACE("name = %s, start = %zu", name, start);
    if (src.empty() || name.empty()) return false;

    const size_t open = src.find(wxT("<") + name + wxT(" "), start);
    if (open == wxString::npos) return false;
    const size_t close = src.find(wxT('>'), open);
    if (close == wxString::npos) return false;

    retStart = open;
    retLength = close - open + 1;
    TV_TRACE("retStart = %zu, retLength = %zu", retStart, retLength);
    return true;
}

bool FindAttributeValuePosition(const wxString& srcTag, const wxString& name, size_t& retStart,
                                size_t& retLength)
{
    TV_TRACE("name = %s", name);
    if (srcTag.empty() || name.empty()) return false;

    const size_t at = srcTag.find(name + wxT("="));
    if (at == wxString::npos) return false;
    const size_t v = at + name.length() + 1;

    size_t first = v;
    wxChar closer = wxT(' ');
    if (v < srcTag.length() && (srcTag[v] == wxT('"') || srcTag[v] == wxT('\''))) {
        closer = srcTag[v];
        first = v + 1;
    }
    const size_t end = srcTag.find(closer, first);
    if (end == wxString::npos) return false;

    retStart = first;
    retLength = end - first;
    TV_TRACE("retStart = %zu, retLength = %zu", retStart, retLength);
    return true;
}

bool GetUrlServerEndPosition(const wxString& url, size_t& sep)
{
    TV_TRACE("url = %s", url);
    if (url.empty()) return false;
    if (url[0] == wxT('/')) {
        sep = 0;
        return true;
    }
    const size_t slashes = url.find(wxT("//"));
    if (slashes == wxString::npos) return false;
    const size_t slash = url.find(wxT('/'), slashes + 2);
    if (slash == wxString::npos) return false;
    sep = slash + 1;
    TV_TRACE("sep = %zu", sep);
    return true;
}

}  // namespace Tolvane
