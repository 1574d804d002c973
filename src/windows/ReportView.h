#pragma once

#include "design/DesignWidget.h"

#include <QtCore/QString>

#include <functional>
#include <optional>

namespace wexora {

class AgencyLabel;
class ReportCard;
class ShieldStore;
class StatsStore;
class StyledButton;
class WexoraSwitchToggle;

// The report window's content: today's card with chat names shown, the switch that decides whether saved
// images hide them, and "存成图片" with the result of the last save below it.
class ReportView final : public DesignWidget {
    Q_OBJECT

public:
    // Asks where the image goes, proposing a path; runs `chosen` with the location, or not at all on cancel.
    using ChooseLocation = std::function<void(const QString& suggested, std::function<void(const QString&)> chosen)>;

    // Stats and store must outlive the view. Without `choose`, a save dialog that takes PNG files only.
    ReportView(StatsStore& stats, ShieldStore& store, ChooseLocation choose = {}, QWidget* parent = nullptr);

    const std::optional<QString>& savedMessage() const { return m_savedMessage; }
    ReportCard* card() const { return m_card; }
    WexoraSwitchToggle* anonymizeSwitch() const { return m_anonymize; }
    StyledButton* saveButton() const { return m_save; }
    QString anonymizeLabel() const;

    // "存成图片": the image of today as the settings say now, then the location, then the write.
    void saveImage();

protected:
    void paintEvent(QPaintEvent* event) override;
    // The window is kept when closed: shown again on a later day, it starts from that day's record.
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    StatsStore& m_stats;
    ShieldStore& m_store;
    ChooseLocation m_choose;
    std::optional<QString> m_savedMessage;
    ReportCard* m_card = nullptr;
    WexoraSwitchToggle* m_anonymize = nullptr;
    StyledButton* m_save = nullptr;
    AgencyLabel* m_message = nullptr;
};

} // namespace wexora
