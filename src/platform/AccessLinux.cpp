// Linux implementation of the accessible names and of the focus for typing:
// GTK publishes every widget to the accessibility tree through ATK, and
// wxWidgets 3.2 has no interface for it on GTK, so the name is set on the
// widget's ATK object directly; and a combo box is a GTK box holding an entry
// and an arrow button, of which wx can only focus the box.
#include "platform/Platform.h"

#include <wx/window.h>

#include <gtk/gtk.h>

namespace Tolvane {
namespace Platform {

namespace {

GtkWidget* WidgetOf(wxWindow* window)
{
    if (window == nullptr) return nullptr;
    void* handle = window->GetHandle();
    return handle != nullptr && GTK_IS_WIDGET(handle) ? GTK_WIDGET(handle) : nullptr;
}

// The entry of a combo box (or the text view of a scrolled field); null for other widgets.
GtkWidget* InnerText(GtkWidget* widget)
{
    if (!GTK_IS_BIN(widget)) return nullptr;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
    if (child != nullptr && (GTK_IS_ENTRY(child) || GTK_IS_TEXT_VIEW(child))) return child;
    return nullptr;
}

void Name(GtkWidget* widget, const char* name)
{
    if (AtkObject* object = gtk_widget_get_accessible(widget)) atk_object_set_name(object, name);
}

// The first toggle button among a widget's children, GTK's own parts of it
// included (a combo box's arrow is one of those), looked for depth first.
GtkWidget* ToggleButtonIn(GtkWidget* widget)
{
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    struct Search {
        GtkWidget* found = nullptr;
        static void Visit(GtkWidget* child, gpointer data)
        {
            auto* search = static_cast<Search*>(data);
            if (search->found != nullptr) return;
            if (GTK_IS_TOGGLE_BUTTON(child))
                search->found = child;
            else
                search->found = ToggleButtonIn(child);
        }
    } search;
    gtk_container_forall(GTK_CONTAINER(widget), &Search::Visit, &search);
    return search.found;
}

}  // namespace

void SetAccessibleName(wxWindow* window, const wxString& name)
{
    GtkWidget* widget = WidgetOf(window);
    if (widget == nullptr) return;
    const wxScopedCharBuffer utf8 = name.utf8_str();
    Name(widget, utf8.data());
    // A combo box with an entry, or the scrolled window of a multi-line
    // field: the reader announces the inner text widget when it takes the
    // focus, so that one carries the name too.
    if (GtkWidget* inner = InnerText(widget)) Name(inner, utf8.data());
}

void SetDropDownName(wxWindow* comboBox, const wxString& name)
{
    GtkWidget* widget = WidgetOf(comboBox);
    if (widget == nullptr || !GTK_IS_COMBO_BOX(widget)) return;
    const wxScopedCharBuffer utf8 = name.utf8_str();
    if (GtkWidget* arrow = ToggleButtonIn(widget)) Name(arrow, utf8.data());
    // The list GTK pops up is a menu of its own, announced as the reader enters it.
    if (AtkObject* popup = gtk_combo_box_get_popup_accessible(GTK_COMBO_BOX(widget)))
        atk_object_set_name(popup, utf8.data());
}

void FocusForTyping(wxWindow* window)
{
    if (window == nullptr) return;
    GtkWidget* widget = WidgetOf(window);
    if (GtkWidget* inner = widget != nullptr ? InnerText(widget) : nullptr)
        gtk_widget_grab_focus(inner);
    else
        window->SetFocus();
}

}  // namespace Platform
}  // namespace Tolvane
