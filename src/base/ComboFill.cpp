#include "base/ComboFill.h"

#include "base/Trace.h"

#include <wx/bmpbndl.h>

#ifdef __WXGTK3__
#include <dlfcn.h>
#endif

namespace Tolvane {

namespace {

#ifdef __WXGTK3__

// The few GTK calls needed, looked up in the toolkit the program already runs
// on, so the build needs no GTK headers (as the screen density does).
struct GtkListApi {
    using Size = unsigned long;  // GType
    void* (*getModel)(void*) = nullptr;
    void (*setModel)(void*, void*) = nullptr;
    int (*entryTextColumn)(void*) = nullptr;
    int (*columnCount)(void*) = nullptr;
    Size (*columnType)(void*, int) = nullptr;
    void* (*newStore)(int, Size*) = nullptr;
    void (*insertRow)(void*, void*, int, ...) = nullptr;
    void (*unref)(void*) = nullptr;
    bool ok = false;
};

template <typename F>
void Look(F& fn, const char* name, bool& ok)
{
    fn = reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
    if (fn == nullptr) ok = false;
}

const GtkListApi& Api()
{
    static const GtkListApi api = [] {
        GtkListApi a;
        bool ok = true;
        Look(a.getModel, "gtk_combo_box_get_model", ok);
        Look(a.setModel, "gtk_combo_box_set_model", ok);
        Look(a.entryTextColumn, "gtk_combo_box_get_entry_text_column", ok);
        Look(a.columnCount, "gtk_tree_model_get_n_columns", ok);
        Look(a.columnType, "gtk_tree_model_get_column_type", ok);
        Look(a.newStore, "gtk_list_store_newv", ok);
        Look(a.insertRow, "gtk_list_store_insert_with_values", ok);
        Look(a.unref, "g_object_unref", ok);
        a.ok = ok;
        return a;
    }();
    return api;
}

// GLib's fundamental type number for strings (G_TYPE_STRING), fixed by its ABI.
constexpr GtkListApi::Size kStringType = 16 << 2;

// The box keeps one client-data slot per item; the list built here must leave
// it as many as the list has rows, as its own Append would.
struct ChoiceSlots : wxChoice {
    static wxArrayPtrVoid& Of(wxChoice& choice) { return choice.*(&ChoiceSlots::m_clientData); }
};

// Builds the whole list apart from the box and hands it over in one step:
// every row added to a list the box shows costs time in proportion to the
// rows already there (GTK's menu keeps a row reference per item).
bool FillNatively(wxBitmapComboBox* box, const std::vector<ComboGroup>& groups, size_t total)
{
    const GtkListApi& api = Api();
    if (!api.ok || box->HasFlag(wxCB_SORT)) return false;
    void* combo = box->GetHandle();
    void* model = combo != nullptr ? api.getModel(combo) : nullptr;
    if (model == nullptr || api.columnCount(model) != 2) return false;
    const int textColumn = api.entryTextColumn(combo);
    if (textColumn != 0 && textColumn != 1) return false;
    GtkListApi::Size types[2] = {api.columnType(model, 0), api.columnType(model, 1)};
    if (types[textColumn] != kStringType) return false;
    const int pictureColumn = 1 - textColumn;
    // An empty list first, so that the box forgets the old rows at once
    // instead of one by one.
    void* empty = api.newStore(2, types);
    api.setModel(combo, empty);
    api.unref(empty);
    box->Clear();

    void* store = api.newStore(2, types);
    const wxBitmap* firstPicture = nullptr;
    size_t listed = 0;
    for (const ComboGroup& group : groups) {
        if (group.texts->empty()) continue;
        const wxBitmap picture = wxBitmapBundle(group.picture).GetBitmapFor(box);
        void* pixbuf = picture.IsOk() ? static_cast<void*>(picture.GetPixbuf()) : nullptr;
        if (firstPicture == nullptr) firstPicture = &group.picture;
        for (size_t i = 0; i < group.texts->size() && listed < total; ++i, ++listed) {
            api.insertRow(store, nullptr, -1, textColumn, static_cast<const char*>((*group.texts)[i].utf8_str()),
                          pictureColumn, pixbuf, -1);
        }
    }
    api.setModel(combo, store);
    api.unref(store);

    wxArrayPtrVoid& slots = ChoiceSlots::Of(*box);
    slots.Clear();
    if (total > 0) slots.Add(nullptr, total);
    // The box measures its pictures from the first one it was given.
    if (firstPicture != nullptr && box->GetBitmapSize().x < 0) box->SetItemBitmap(0, *firstPicture);
    box->InvalidateBestSize();
    return true;
}

#endif  // __WXGTK3__

}  // namespace

int FillPictureComboBox(wxBitmapComboBox* box, const std::vector<ComboGroup>& groups)
{
    size_t total = 0;
    for (const ComboGroup& group : groups) total += group.texts->size();
    if (total > kMaxComboItems) {
        TV_TRACE("%d items, the first %d listed", static_cast<int>(total), static_cast<int>(kMaxComboItems));
        total = kMaxComboItems;
    }
#ifdef __WXGTK3__
    if (FillNatively(box, groups, total)) return static_cast<int>(total);
    TV_TRACE("the list is filled item by item");
#endif
    box->Clear();
    size_t listed = 0;
    for (const ComboGroup& group : groups)
        for (size_t i = 0; i < group.texts->size() && listed < total; ++i, ++listed)
            box->Append((*group.texts)[i], group.picture);
    return static_cast<int>(total);
}

}  // namespace Tolvane
