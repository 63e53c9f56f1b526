// The font loaded beside the main window's building is the one GTK's text
// boxes then use: the same font map, and the same font, resolution and
// rendering options, or the work done aside would go unused. Built into the
// ordinary run and the one with text at 1.5 times (GDK_DPI_SCALE).
#include "platform/Platform.h"
#include "platform/TextFont.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <dlfcn.h>

using namespace Tolvane;

namespace {

template <class Fn>
Fn Find(const char* name)
{
    auto fn = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
    if (fn == nullptr) ADD_FAILURE() << name << " is not loaded";
    return fn;
}

// A font's size in Pango units of pixels at `resolution`.
double PixelSize(void* description, double resolution)
{
    const auto size = Find<int (*)(void*)>("pango_font_description_get_size");
    const auto absolute = Find<int (*)(void*)>("pango_font_description_get_size_is_absolute");
    return absolute(description) ? size(description) : size(description) * resolution / 72.0;
}

TEST(PreparedFonts, TextBoxesUseTheFontLoadedAsideUnderTheToolkitsOwnSettings)
{
    const Platform::TextFontRecipe recipe = Platform::ReadTextFontRecipe();
    Platform::PrepareFontsAside();
    ASSERT_TRUE(Platform::TakePreparedFonts());
    // Taken once: a second call finds nothing left.
    EXPECT_FALSE(Platform::TakePreparedFonts());

    auto* frame = new wxFrame(nullptr, wxID_ANY, wxT("fonts"));
    auto* box = new wxTextCtrl(frame, wxID_ANY, wxT("https://sso.example.jp/"));
    const auto widgetContext = Find<void* (*)(void*)>("gtk_widget_get_pango_context");
    const auto contextMap = Find<void* (*)(void*)>("pango_context_get_font_map");
    const auto defaultMap = Find<void* (*)()>("pango_cairo_font_map_get_default");
    const auto options = Find<void* (*)(void*)>("pango_cairo_context_get_font_options");
    const auto resolution = Find<double (*)(void*)>("pango_cairo_context_get_resolution");
    const auto description = Find<void* (*)(void*)>("pango_context_get_font_description");
    const auto antialias = Find<int (*)(void*)>("cairo_font_options_get_antialias");
    const auto subpixel = Find<int (*)(void*)>("cairo_font_options_get_subpixel_order");
    const auto hintStyle = Find<int (*)(void*)>("cairo_font_options_get_hint_style");
    const auto hintMetrics = Find<int (*)(void*)>("cairo_font_options_get_hint_metrics");
    const auto parse = Find<void* (*)(const char*)>("pango_font_description_from_string");
    const auto family = Find<const char* (*)(void*)>("pango_font_description_get_family");
    const auto freeDescription = Find<void (*)(void*)>("pango_font_description_free");
    ASSERT_FALSE(HasFailure());

    void* context = widgetContext(box->GetHandle());
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(contextMap(context), defaultMap());
    EXPECT_DOUBLE_EQ(resolution(context), recipe.resolution);
    void* given = options(context);
    ASSERT_NE(given, nullptr);
    EXPECT_EQ(antialias(given), recipe.antialias);
    EXPECT_EQ(subpixel(given), recipe.subpixelOrder);
    EXPECT_EQ(hintStyle(given), recipe.hintStyle);
    EXPECT_EQ(hintMetrics(given), recipe.hintMetrics);
    void* boxFont = description(context);
    void* recipeFont = parse(recipe.fontName.c_str());
    ASSERT_NE(boxFont, nullptr);
    EXPECT_STREQ(family(boxFont), family(recipeFont));
    // Pango rounds the size to whole units on the way.
    EXPECT_NEAR(PixelSize(boxFont, recipe.resolution), PixelSize(recipeFont, recipe.resolution), 1.0);
    freeDescription(recipeFont);
    frame->Destroy();
}

}  // namespace
