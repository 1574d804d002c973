#pragma once

#include "design/DesignWidget.h"
#include "workspace/AgencyPage.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>

#include <array>

class QMessageBox;
class QVBoxLayout;

namespace wexora {

class AgencyController;
class AgencyGuideCard;
class AgencyLabel;
class AgencyNotice;
class AgencySheetView;
class AgencyThemed;
class AgencyToast;
class MomentPage;
struct MomentPageState;

// A page's title ("此刻", "我的想法", …) as the sidebar and the breadcrumb show it.
QString agencyPageTitle(AgencyPage page);

// One sidebar row: the page's symbol tile and title; the whole row takes clicks.
class AgencyNavRow final : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 39;

    AgencyNavRow(AgencyPage page, QWidget* parent = nullptr);

    AgencyPage page() const { return m_page; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHovered() const { return m_hovered; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    AgencyPage m_page;
    bool m_selected = false;
    bool m_hovered = false;
};

// The main window's layout: the 220-point sidebar with the pages, the hot-key hint, help and the account row;
// the content column with the breadcrumb bar, the update notice and the page; over it the toast, the sheet
// chosen by the controller and the question before a saved draft replaces the moment input. Everything it
// shows comes from the controller and the services it holds.
class AgencyShell final : public DesignWidget {
    Q_OBJECT

public:
    static constexpr int kSidebarWidth = 220;
    static constexpr int kBreadcrumbHeight = 56;
    // The toast enters from the window's bottom edge and leaves to it, fading, eased out over this time.
    static constexpr int kToastMotionMs = 180;

    // Where a toast placed at `placed` is drawn at a point of its motion (0 = at the bottom edge `bottom`,
    // unseen; 1 = in place), and its opacity there.
    static QRect toastFrameAt(const QRect& placed, int bottom, double progress);
    static double toastOpacityAt(double progress);

    explicit AgencyShell(AgencyController& controller, QWidget* parent = nullptr);
    ~AgencyShell() override;

    AgencyController& controller() const { return m_controller; }

    // For tests: the parts a person sees and clicks.
    AgencyNavRow* navRow(AgencyPage page) const { return m_rows[static_cast<size_t>(page)]; }
    QAbstractButton* accountRow() const { return m_accountRow; }
    QString breadcrumbTitle() const;
    QWidget* pageView() const;
    MomentPage* momentPage() const;
    AgencyNotice* notice() const;
    AgencyToast* toastView() const;
    // How far the shown toast is into its entrance (1 once in place).
    double toastProgress() const;
    AgencySheetView* sheetView() const;
    QMessageBox* resumeAlert() const;

    // Rebuilds the page view for the controller's page (each page change builds its view afresh).
    void showPage();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildSidebar();
    QWidget* buildPage(AgencyPage page);
    void pageChanged();
    void refreshAccount();
    void refreshNotice();
    void refreshToast();
    void refreshSheet();
    void refreshResumeAlert();
    void refreshMomentState();
    MomentPageState momentState() const;
    void placeOverlays();
    void showChatApplication(const QString& name);
    // Runs a toast's motion from one point to another; at the end a leaving toast is removed.
    void moveToast(AgencyToast* toast, double from, double to);
    void setToastProgress(AgencyToast* toast, double progress);

    AgencyController& m_controller;
    std::array<AgencyNavRow*, 5> m_rows{};
    QAbstractButton* m_accountRow = nullptr;
    AgencyLabel* m_accountStatus = nullptr;
    AgencyLabel* m_breadcrumb = nullptr;
    QVBoxLayout* m_content = nullptr;
    QPointer<AgencyNotice> m_notice;
    QPointer<QWidget> m_pageView;
    QPointer<AgencyToast> m_toast;
    QPointer<QWidget> m_sheetScrim;
    QPointer<AgencySheetView> m_sheet;
    QPointer<QMessageBox> m_resumeAlert;
};

// The main window's content: the shell in the workspace store's appearance.
class AgencyRootView final : public QWidget {
    Q_OBJECT

public:
    explicit AgencyRootView(AgencyController& controller, QWidget* parent = nullptr);

    AgencyShell* shell() const { return m_shell; }
    AgencyThemed* themed() const { return m_themed; }

private:
    AgencyThemed* m_themed = nullptr;
    AgencyShell* m_shell = nullptr;
};

} // namespace wexora
