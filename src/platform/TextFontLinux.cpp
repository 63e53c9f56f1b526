// The text font made ready beside the first window.
//
// The first text a window measures loads its font: the font configuration,
// the font file, its shaping tables and its glyphs' metrics, work the main
// thread would otherwise do in the middle of building the window. Pango keeps
// what it loaded in the font map it was loaded through, and each thread has a
// default map of its own, so the font is loaded on a thread of its own through
// a map made there, under the very settings GTK will give its text boxes, and
// that map then becomes the main thread's default before the first text box
// is made. Should the settings differ from GTK's after all, nothing changes
// but that the thread's work goes unused.
//
// The toolkit's functions are looked up at run time, as elsewhere in the
// platform layer: the toolkit has loaded them, and the build needs no GTK,
// Pango or cairo headers.
#include "platform/Platform.h"
#include "platform/TextFont.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

#include <dlfcn.h>

namespace Tolvane {
namespace Platform {

namespace {

template <class Fn>
Fn Find(const char* name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
}

// GLib's GValue as the ABI lays it out; only handed to GLib's own functions.
struct Value {
    std::uintptr_t type = 0;
    std::uint64_t data[2] = {0, 0};
};
constexpr std::uintptr_t kTypeInt = 6 << 2;      // G_TYPE_INT
constexpr std::uintptr_t kTypeString = 16 << 2;  // G_TYPE_STRING

// cairo's enumerations, as GTK sets them from its settings.
enum : int {
    kDefault = 0,
    kAntialiasNone = 1,
    kAntialiasGray = 2,
    kAntialiasSubpixel = 3,
    kSubpixelRgb = 1,
    kSubpixelBgr = 2,
    kSubpixelVrgb = 3,
    kSubpixelVbgr = 4,
    kHintNone = 1,
    kHintSlight = 2,
    kHintMedium = 3,
    kHintFull = 4,
};

// One of the desktop's settings as GDK reports it (the X settings daemon, X
// resources, or the desktop's stored settings under Wayland). GTK takes
// these over its settings.ini files and its defaults.
struct DesktopSettings {
    using ScreenFn = void* (*)();
    using GetSettingFn = int (*)(void*, const char*, Value*);
    using InitFn = Value* (*)(Value*, std::uintptr_t);
    using UnsetFn = void (*)(Value*);
    using GetIntFn = int (*)(const Value*);
    using GetStringFn = const char* (*)(const Value*);
    using ResolutionFn = double (*)(void*);

    const ScreenFn defaultScreen = Find<ScreenFn>("gdk_screen_get_default");
    const GetSettingFn getSetting = Find<GetSettingFn>("gdk_screen_get_setting");
    const InitFn init = Find<InitFn>("g_value_init");
    const UnsetFn unset = Find<UnsetFn>("g_value_unset");
    const GetIntFn getInt = Find<GetIntFn>("g_value_get_int");
    const GetStringFn getString = Find<GetStringFn>("g_value_get_string");
    const ResolutionFn resolution = Find<ResolutionFn>("gdk_screen_get_resolution");
    void* screen = nullptr;

    DesktopSettings()
    {
        if (defaultScreen && getSetting && init && unset && getInt && getString && resolution)
            screen = defaultScreen();
    }

    bool Int(const char* name, int& out) const
    {
        Value value;
        init(&value, kTypeInt);
        const bool found = getSetting(screen, name, &value) != 0;
        if (found) out = getInt(&value);
        unset(&value);
        return found;
    }

    bool String(const char* name, std::string& out) const
    {
        Value value;
        init(&value, kTypeString);
        const char* text = getSetting(screen, name, &value) != 0 ? getString(&value) : nullptr;
        if (text != nullptr) out = text;
        unset(&value);
        return text != nullptr;
    }
};

// The functions the thread loads the font with.
struct FontFunctions {
    using VoidFn = void (*)(void*);
    using NewFn = void* (*)();
    using MakeFn = void* (*)(void*);
    using SetIntFn = void (*)(void*, int);
    using SetPairFn = void (*)(void*, void*);
    using ResolutionFn = void (*)(void*, double);
    using DescriptionFn = void* (*)(const char*);
    using MetricsFn = void* (*)(void*, void*, void*);
    using TextFn = void (*)(void*, const char*, int);
    using ExtentsFn = void (*)(void*, void*, void*);

    const NewFn newMap = Find<NewFn>("pango_cairo_font_map_new");
    const MakeFn newContext = Find<MakeFn>("pango_font_map_create_context");
    const NewFn newOptions = Find<NewFn>("cairo_font_options_create");
    const SetIntFn setAntialias = Find<SetIntFn>("cairo_font_options_set_antialias");
    const SetIntFn setSubpixel = Find<SetIntFn>("cairo_font_options_set_subpixel_order");
    const SetIntFn setHintStyle = Find<SetIntFn>("cairo_font_options_set_hint_style");
    const SetIntFn setHintMetrics = Find<SetIntFn>("cairo_font_options_set_hint_metrics");
    const SetPairFn setOptions = Find<SetPairFn>("pango_cairo_context_set_font_options");
    const VoidFn freeOptions = Find<VoidFn>("cairo_font_options_destroy");
    const ResolutionFn setResolution = Find<ResolutionFn>("pango_cairo_context_set_resolution");
    const DescriptionFn parseDescription = Find<DescriptionFn>("pango_font_description_from_string");
    const SetPairFn setDescription = Find<SetPairFn>("pango_context_set_font_description");
    const VoidFn freeDescription = Find<VoidFn>("pango_font_description_free");
    const MetricsFn metrics = Find<MetricsFn>("pango_context_get_metrics");
    const VoidFn freeMetrics = Find<VoidFn>("pango_font_metrics_unref");
    const MakeFn newLayout = Find<MakeFn>("pango_layout_new");
    const TextFn setText = Find<TextFn>("pango_layout_set_text");
    const ExtentsFn extents = Find<ExtentsFn>("pango_layout_get_pixel_extents");
    const VoidFn unref = Find<VoidFn>("g_object_unref");
    const VoidFn makeDefault = Find<VoidFn>("pango_cairo_font_map_set_default");

    bool Complete() const
    {
        return newMap && newContext && newOptions && setAntialias && setSubpixel && setHintStyle && setHintMetrics &&
               setOptions && freeOptions && setResolution && parseDescription && setDescription && freeDescription &&
               metrics && freeMetrics && newLayout && setText && extents && unref && makeDefault;
    }

    // A font map that has loaded the font `recipe` describes, with the
    // metrics a text box asks for and the glyphs of an address.
    void* LoadedMap(const TextFontRecipe& recipe) const
    {
        void* map = newMap();
        void* context = newContext(map);
        void* options = newOptions();
        setAntialias(options, recipe.antialias);
        setSubpixel(options, recipe.subpixelOrder);
        setHintStyle(options, recipe.hintStyle);
        setHintMetrics(options, recipe.hintMetrics);
        setOptions(context, options);
        freeOptions(options);
        setResolution(context, recipe.resolution);
        void* description = parseDescription(recipe.fontName.c_str());
        setDescription(context, description);
        freeMetrics(metrics(context, description, nullptr));
        void* layout = newLayout(context);
        // Every printable ASCII character: the main window shows an address.
        char sample[0x7f - 0x20 + 1];
        for (int c = 0x20; c < 0x7f; ++c) sample[c - 0x20] = static_cast<char>(c);
        sample[sizeof sample - 1] = '\0';
        setText(layout, sample, -1);
        int inked[4], logical[4];
        extents(layout, inked, logical);
        unref(layout);
        freeDescription(description);
        unref(context);
        return map;
    }
};

const FontFunctions& Fonts()
{
    static const FontFunctions functions;
    return functions;
}

std::mutex g_lock;
std::condition_variable g_finished;
bool g_preparing = false;  // a thread is loading the font
void* g_prepared = nullptr;  // its font map, until the main thread takes it

}  // namespace

TextFontRecipe ReadTextFontRecipe()
{
    // GTK's own defaults, for whatever the desktop does not set.
    TextFontRecipe recipe;
    const DesktopSettings desktop;
    if (desktop.screen == nullptr) return recipe;
    std::string name;
    if (desktop.String("gtk-font-name", name) && !name.empty()) recipe.fontName = name;
    const double dpi = desktop.resolution(desktop.screen);
    if (dpi > 0) recipe.resolution = dpi;

    // As GTK turns its settings into the screen's font options.
    int antialias = -1, hinting = -1;
    std::string hintStyle, rgba;
    desktop.Int("gtk-xft-antialias", antialias);
    desktop.Int("gtk-xft-hinting", hinting);
    desktop.String("gtk-xft-hintstyle", hintStyle);
    desktop.String("gtk-xft-rgba", rgba);
    if (hinting == 0) {
        recipe.hintStyle = kHintNone;
    } else if (hinting == 1) {
        if (hintStyle == "hintnone") recipe.hintStyle = kHintNone;
        else if (hintStyle == "hintslight") recipe.hintStyle = kHintSlight;
        else if (hintStyle == "hintmedium") recipe.hintStyle = kHintMedium;
        else if (hintStyle == "hintfull") recipe.hintStyle = kHintFull;
    }
    if (rgba == "rgb") recipe.subpixelOrder = kSubpixelRgb;
    else if (rgba == "bgr") recipe.subpixelOrder = kSubpixelBgr;
    else if (rgba == "vrgb") recipe.subpixelOrder = kSubpixelVrgb;
    else if (rgba == "vbgr") recipe.subpixelOrder = kSubpixelVbgr;
    if (antialias == 0) recipe.antialias = kAntialiasNone;
    else if (antialias == 1) recipe.antialias = recipe.subpixelOrder != kDefault ? kAntialiasSubpixel : kAntialiasGray;
    return recipe;
}

void PrepareFontsAside()
{
    // Without the font library among the loaded ones there is nothing to do.
    using FcInitFn = int (*)();
    const auto fcInit = Find<FcInitFn>("FcInit");
    if (fcInit == nullptr) return;
    const bool loadFont = Fonts().Complete();
    // GDK is the main thread's: its settings are read here.
    const TextFontRecipe recipe = loadFont ? ReadTextFontRecipe() : TextFontRecipe();
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_preparing || g_prepared != nullptr) return;
    g_preparing = true;
    try {
        std::thread([fcInit, loadFont, recipe] {
            // The configuration is published atomically: should the toolkit
            // read it meanwhile, each builds one and only one is kept.
            fcInit();
            void* map = loadFont ? Fonts().LoadedMap(recipe) : nullptr;
            std::lock_guard<std::mutex> done(g_lock);
            g_prepared = map;
            g_preparing = false;
            g_finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the toolkit loads the font when it needs it.
        g_preparing = false;
    }
}

bool TakePreparedFonts()
{
    std::unique_lock<std::mutex> lock(g_lock);
    // The thread reads local files only; the main thread would otherwise
    // read them itself.
    g_finished.wait(lock, [] { return !g_preparing; });
    if (g_prepared == nullptr) return false;
    Fonts().makeDefault(g_prepared);  // which holds a reference of its own
    Fonts().unref(g_prepared);
    g_prepared = nullptr;
    return true;
}

}  // namespace Platform
}  // namespace Tolvane
