#pragma once

#include "design/AgencyThemed.h"

#include <QtCore/QPointer>

namespace wexora {

class AgencyAppearanceSource;

// The wrapper of whole windows (settings, report, protected chats): AgencyThemed with the choice of the
// workspace store, followed live, so an open window restyles when the choice changes.
class AgencyWindowChrome : public AgencyThemed {
    Q_OBJECT
public:
    AgencyWindowChrome(AgencyAppearanceSource* source, QWidget* content, QWidget* parent = nullptr);

private:
    QPointer<AgencyAppearanceSource> m_source;
};

} // namespace wexora
