#include "app/BrowserEngineParts.h"

#include <QtCore/QtGlobal>

// The one symbol the application looks up in the browser module.
extern "C" Q_DECL_EXPORT wexora::BrowserParts* wexoraBrowserParts()
{
    return &wexora::browserEngineParts();
}
