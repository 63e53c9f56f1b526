// Main for tests without windows: wx's non-GUI library is initialised so that
// string conversions and the logging facility behave as in the client.
#include <gtest/gtest.h>
#include <wx/init.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    wxInitializer init;
    if (!init.IsOk()) return 2;
    return RUN_ALL_TESTS();
}
