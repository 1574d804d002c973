#include "BenchApplication.h"

#include <QtWidgets/QApplication>

namespace wexora {

void ensureGuiApplication()
{
    if (QApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "wexora_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

} // namespace wexora
