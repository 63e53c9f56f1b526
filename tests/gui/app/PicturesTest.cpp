// The main window's pictures: each is embedded at its size and decoded once.
#include "app/Pictures.h"

#include <gtest/gtest.h>

using namespace Tolvane;

namespace {

TEST(Pictures, EmbeddedAtTheirSizesAndDecodedOnce)
{
    const struct {
        Picture picture;
        int side;
    } cases[] = {
        {Picture::ItemFavorite, 13}, {Picture::ItemHistory, 13}, {Picture::StarOutline, 17},
        {Picture::StarFilled, 17},   {Picture::Go, 17},          {Picture::Menu, 17},
        {Picture::About, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.picture));
        const wxBitmap& first = GetPicture(c.picture);
        ASSERT_TRUE(first.IsOk());
        EXPECT_EQ(first.GetSize(), wxSize(c.side, c.side));
        EXPECT_EQ(&GetPicture(c.picture), &first);
    }
    // The two stars must differ, or the button could not tell a favourite.
    wxImage filled = GetPicture(Picture::StarFilled).ConvertToImage();
    wxImage outline = GetPicture(Picture::StarOutline).ConvertToImage();
    EXPECT_FALSE(std::equal(filled.GetData(), filled.GetData() + 17 * 17 * 3, outline.GetData()));
}

}  // namespace
