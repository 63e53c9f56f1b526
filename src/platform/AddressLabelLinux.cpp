/*
 * Makes a GTK label selectable and wrapped at any character without hyphens, then measures its
 * text in a separate Pango layout given the same attributes, wrap mode and width. The label's text
 * must be set before the call, or the returned height belongs to other text.
 */
#include "platform/AddressLabel.h"

#include <wx/stattext.h>

#include <gtk/gtk.h>

namespace Tolvane {
namespace Platform {

int PrepareAddressLabel(wxStaticText* label, int width)
{
    GtkWidget* widget = static_cast<GtkWidget*>(label->GetHandle());
    if (widget == nullptr || !GTK_IS_LABEL(widget)) {
        label->Wrap(width);
        return label->GetBestSize().y;
    }
    GtkLabel* gtkLabel = GTK_LABEL(widget);
    gtk_label_set_selectable(gtkLabel, TRUE);
    gtk_label_set_line_wrap(gtkLabel, TRUE);
    gtk_label_set_line_wrap_mode(gtkLabel, PANGO_WRAP_CHAR);
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
    gtk_label_set_attributes(gtkLabel, attributes);
    // The height GTK's own layout of the text takes at that width.
    PangoLayout* layout = gtk_widget_create_pango_layout(widget, gtk_label_get_text(gtkLabel));
    pango_layout_set_attributes(layout, attributes);
    pango_layout_set_wrap(layout, PANGO_WRAP_CHAR);
    // Pango counts in 1/1024 pixel: a width of 400 is passed as 409600.
    pango_layout_set_width(layout, width * PANGO_SCALE);
    int layoutWidth = 0;
    int layoutHeight = 0;
    pango_layout_get_pixel_size(layout, &layoutWidth, &layoutHeight);
    g_object_unref(layout);
    // Drops only this function's reference; the label keeps its own.
    pango_attr_list_unref(attributes);
    return layoutHeight;
}

}  // namespace Platform
}  // namespace Tolvane
