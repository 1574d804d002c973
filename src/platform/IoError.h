#pragma once

#include <QtCore/QString>

#include <system_error>

namespace wexora {

// A file operation that failed: what was tried, on which path, and the system's error.
struct IoError {
    QString operation; // "open", "write", "rename", …
    QString path;
    std::error_code error; // an errno value in the generic category

    // `code` is an errno value, read by the caller before anything else can change errno.
    static IoError fromErrno(QString operation, QString path, int code);

    // "<operation> <path>: <system message>"
    QString toString() const;
    // "<operation>: <system message>", for logs that must not name the user's folders.
    QString reason() const;
};

} // namespace wexora
