// The one main() of every test program: a QApplication on the main thread (the dispatcher
// hands workers' calls to it), then GoogleTest.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <QApplication>

// A test program may set up its own environment (an X server, a session bus) before the
// application object exists by defining this.
__attribute__((weak)) void BeforeTestApplication() {}

// Programs that hold the transport serve its child fetches, as the program itself does.
__attribute__((weak)) int ServeTestFetchChild(int argc, char** argv) { (void)argc; (void)argv; return -1; }

int main(int argc, char** argv)
{
    if (const int fetched = ServeTestFetchChild(argc, argv); fetched >= 0)
        return fetched;
    BeforeTestApplication();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
