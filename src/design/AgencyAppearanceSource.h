#pragma once

#include "design/AgencyAppearance.h"

#include <QtCore/QObject>

namespace wexora {

// Where the window chrome reads the user's appearance choice. The workspace store, which comes later in the
// build, implements it; the kit only needs the value and its changes.
class AgencyAppearanceSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~AgencyAppearanceSource() override = default;

    virtual AgencyAppearance appearance() const = 0;

signals:
    void appearanceChanged(wexora::AgencyAppearance appearance);
};

} // namespace wexora
