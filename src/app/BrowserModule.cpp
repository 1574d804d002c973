#include "app/BrowserParts.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>

#include <dlfcn.h>

namespace wexora {

namespace {

constexpr char kBrowserModuleFile[] = "libwexora-browser.so";
constexpr char kBrowserModuleEntry[] = "wexoraBrowserParts";

BrowserParts* loadBrowserModule(const QString& path, QString& error)
{
    if (!QFile::exists(path)) {
        error = QStringLiteral("missing: ") + path;
        return nullptr;
    }
    // Bound at once, so a module that does not fit this executable fails here rather than on some later call.
    void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        error = QString::fromLocal8Bit(::dlerror());
        return nullptr;
    }
    using Entry = BrowserParts* (*)();
    auto entry = reinterpret_cast<Entry>(::dlsym(handle, kBrowserModuleEntry));
    BrowserParts* parts = entry ? entry() : nullptr;
    if (!parts) {
        error = QStringLiteral("no browser parts in ") + path;
        ::dlclose(handle);
        return nullptr;
    }
    // Kept loaded for the rest of the process: its objects and their Qt metadata live in it.
    return parts;
}

} // namespace

BrowserPartsSource browserModuleAt(QString path)
{
    // The outcome is kept: a module that failed once is not tried again on every call.
    struct Loaded {
        bool tried = false;
        BrowserParts* parts = nullptr;
        QString error;
    };
    auto loaded = std::make_shared<Loaded>();
    return [loaded, path = std::move(path)](QString& error) -> BrowserParts* {
        if (!loaded->tried) {
            loaded->tried = true;
            loaded->parts = loadBrowserModule(path, loaded->error);
        }
        if (!loaded->parts)
            error = loaded->error;
        return loaded->parts;
    };
}

BrowserPartsSource browserModuleBesideExecutable()
{
    return browserModuleAt(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                           QLatin1String(kBrowserModuleFile));
}

} // namespace wexora
