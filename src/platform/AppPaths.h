#pragma once

#include <QString>

namespace wexora {

// Where the application keeps its files: the Application Support and Logs folders' stand-ins.
class AppPaths {
public:
    virtual ~AppPaths() = default;
    // $XDG_DATA_HOME/Quendlewarrow (the judgment cache's folder). Empty when the platform names none.
    virtual QString applicationSupport() const = 0;
    // $XDG_STATE_HOME/Quendlewarrow/logs (the event log's folder). Empty when the platform names none.
    virtual QString logs() const = 0;
    // $XDG_CONFIG_HOME/Quendlewarrow (one preferences file per domain). Empty when the platform names none.
    virtual QString preferences() const = 0;
};

// The XDG folders of the current user (environment variables first, then the usual defaults under $HOME).
// Relative or empty values are ignored, as the XDG base-directory rules ask; the environment is read on each call.
class XdgAppPaths final : public AppPaths {
public:
    QString applicationSupport() const override;
    QString logs() const override;
    QString preferences() const override;
};

// Everything under one root folder; for tests.
class FixedAppPaths final : public AppPaths {
public:
    explicit FixedAppPaths(QString root) : m_root(std::move(root)) {}
    QString applicationSupport() const override { return m_root + QStringLiteral("/data/Quendlewarrow"); }
    QString logs() const override { return m_root + QStringLiteral("/state/Quendlewarrow/logs"); }
    QString preferences() const override { return m_root + QStringLiteral("/config/Quendlewarrow"); }

private:
    QString m_root;
};

} // namespace wexora
