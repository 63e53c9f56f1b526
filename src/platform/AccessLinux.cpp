// Linux implementation of the accessible names and of the focus for typing:
// GTK publishes every widget to the accessibility tree through ATK, and
// wxWidgets 3.2 has no interface for it on GTK, so the name is set on the
// widget's ATK object directly; and a combo box is a GTK box holding an entry
// and an arrow button, of which wx can only focus the box.
#include "platform/Platform.h"

#include <wx/window.h>

#include <dlfcn.h>

namespace Tolvane {
namespace Platform {

namespace {

// The GTK, ATK and GObject functions are looked up at run time, as in
// ScreenPPI: the toolkit has loaded them, and the build needs no GTK headers.
struct AtkCalls {
    using AccessibleFn = void* (*)(void*);
    using SetNameFn = void (*)(void*, const char*);
    using ChildFn = void* (*)(void*);
    using TypeFn = unsigned long (*)();
    using IsAFn = int (*)(void*, unsigned long);
    using GrabFn = void (*)(void*);

    AccessibleFn accessible = reinterpret_cast<AccessibleFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_accessible"));
    SetNameFn setName = reinterpret_cast<SetNameFn>(dlsym(RTLD_DEFAULT, "atk_object_set_name"));
    ChildFn binChild = reinterpret_cast<ChildFn>(dlsym(RTLD_DEFAULT, "gtk_bin_get_child"));
    TypeFn binType = reinterpret_cast<TypeFn>(dlsym(RTLD_DEFAULT, "gtk_bin_get_type"));
    TypeFn entryType = reinterpret_cast<TypeFn>(dlsym(RTLD_DEFAULT, "gtk_entry_get_type"));
    TypeFn textViewType = reinterpret_cast<TypeFn>(dlsym(RTLD_DEFAULT, "gtk_text_view_get_type"));
    IsAFn isA = reinterpret_cast<IsAFn>(dlsym(RTLD_DEFAULT, "g_type_check_instance_is_a"));
    GrabFn grabFocus = reinterpret_cast<GrabFn>(dlsym(RTLD_DEFAULT, "gtk_widget_grab_focus"));

    bool Usable() const
    {
        return accessible && setName && binChild && binType && entryType && textViewType && isA && grabFocus;
    }
    // The entry of a combo box (or the text view of a scrolled field); null for other widgets.
    void* InnerText(void* widget) const
    {
        if (!isA(widget, binType())) return nullptr;
        void* child = binChild(widget);
        if (child != nullptr && (isA(child, entryType()) || isA(child, textViewType()))) return child;
        return nullptr;
    }
    void Name(void* widget, const char* name) const
    {
        if (void* object = accessible(widget)) setName(object, name);
    }
};

const AtkCalls& Atk()
{
    static const AtkCalls atk;
    return atk;
}

}  // namespace

void SetAccessibleName(wxWindow* window, const wxString& name)
{
    const AtkCalls& atk = Atk();
    if (window == nullptr || !atk.Usable()) return;
    void* widget = window->GetHandle();
    if (widget == nullptr) return;
    const wxScopedCharBuffer utf8 = name.utf8_str();
    atk.Name(widget, utf8.data());
    // A combo box with an entry, or the scrolled window of a multi-line
    // field: the reader announces the inner text widget when it takes the
    // focus, so that one carries the name too.
    if (void* inner = atk.InnerText(widget)) atk.Name(inner, utf8.data());
}

void FocusForTyping(wxWindow* window)
{
    const AtkCalls& atk = Atk();
    if (window == nullptr) return;
    void* widget = window->GetHandle();
    void* inner = (widget != nullptr && atk.Usable()) ? atk.InnerText(widget) : nullptr;
    if (inner != nullptr)
        atk.grabFocus(inner);
    else
        window->SetFocus();
}

}  // namespace Platform
}  // namespace Tolvane
