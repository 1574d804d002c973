#include <gtest/gtest.h>

#ifdef WEXORA_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

// Every test executable gets a Qt application object so event loops, timers and sockets work.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
#ifdef WEXORA_TEST_WEB
    // The browser engine shares its GL contexts with the application's; it must be said before the app exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#endif
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
