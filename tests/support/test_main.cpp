// gtest main of every test executable: an application object on the offscreen platform.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Screens with maps never reach the public tile service from a test: a closed loopback port
    // answers at once, unless a test serves its own tiles.
    if (qEnvironmentVariableIsEmpty("NORVO_MAP_TILE_URL"))
        qputenv("NORVO_MAP_TILE_URL", "http://127.0.0.1:1/{z}/{x}/{y}.png");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
