#pragma once

#include "design/DesignWidget.h"
#include "workspace/AgencyController.h"

class QCheckBox;
class QVBoxLayout;

namespace wexora {

class AgencyLabel;
class AgencyNotice;
class StyledButton;

// The sheet over the main window for a sign-in, permission or connections sheet value: 460 points wide, padded 24, on
// the palette's canvas, with its close button on top. Its buttons act on the controller.
class AgencySheetView : public DesignWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 460;

    AgencySheetView(AgencyController& controller, AgencySheet sheet, QWidget* parent = nullptr);

    AgencySheet sheet() const { return m_sheet; }
    // What the close button and Esc do: "login" abandons the sign-in, any other sheet just closes.
    void dismiss();
    // Takes the keyboard while shown: its first control that takes Tab, else the sheet itself, so typing,
    // Tab and the page's keys never reach the page under the scrim.
    void takeFocus();
    // The connections sheet's rows and buttons, for tests; null in the other sheets.
    QWidget* connections() const { return m_connections; }

signals:
    // The content changed its height (the sign-in sheet turning into the consent form, a failure shown).
    void heightChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Tab and Shift+Tab go round the sheet's own controls.
    bool focusNextPrevChild(bool next) override;

private:
    QList<QWidget*> tabChain() const;
    void buildPermission(QVBoxLayout* column);
    void buildDenied(QVBoxLayout* column);
    void buildConnections(QVBoxLayout* column);
    // The connection rows and the button row, again whenever the trust flag or the signed-in state changed.
    void refreshConnections();
    void buildLogin(QVBoxLayout* column);
    // Follows the controller's consent, busy and model-consent state and the account's failure text.
    void refreshLogin();

    AgencyController& m_controller;
    AgencySheet m_sheet;
    QWidget* m_consentForm = nullptr;
    QWidget* m_signInForm = nullptr;
    QCheckBox* m_termsBox = nullptr;
    StyledButton* m_signInButton = nullptr;
    QVBoxLayout* m_noticeSlot = nullptr;
    AgencyNotice* m_notice = nullptr;
    std::optional<QString> m_noticeText;
    int m_reportedHeight = -1;
    QWidget* m_connections = nullptr;
    std::optional<std::pair<bool, bool>> m_connectionsShown;
};

} // namespace wexora
