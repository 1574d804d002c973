#pragma once

#include "moment/MomentRecords.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QScrollArea;

namespace wexora {

class MomentSession;
class MomentPageContent;
class MomentResultOverlay;

// What the moment page asks of the workspace that shows it. The page never reaches the workspace's
// store or controller itself: it is handed these operations and told the state it shows.
struct MomentPageActions {
    // A saved draft's row was pressed: open it now or ask first.
    std::function<void(const SavedDraft&)> resumeDraft;
    // The expanded list's trash button.
    std::function<void(const SavedDraft&)> deleteDraft;
    // "保存草稿": stores the text with the mode and no source. True only when a draft was stored (blank
    // text is not); the page shows its toast only then.
    std::function<bool(const QString& text, MomentMode mode)> saveDraft;
    // The main window's toast.
    std::function<void(const QString&)> showToast;
    // The expression-preference card: switch to the voice page.
    std::function<void()> openVoicePage;
    // "查看会话": bring the named chat client ("飞书", "企业微信", "钉钉") to the front.
    std::function<void(const QString& applicationName)> showChatApplication;
};

// The state from the workspace that the page shows; set again whenever any of it changes.
struct MomentPageState {
    QList<SavedDraft> drafts; // newest first
    VoicePreference voice;
    bool guideHidden = false;
    // A user is signed in and the model service is on with consent.
    bool canGenerate = false;

    bool operator==(const MomentPageState&) const = default;
};

// The page's geometry for a width W: title size, content width, columns, side width, compact bars.
struct MomentPageGeometry {
    double titleSize = 35;
    double contentWidth = 0; // b
    bool twoColumns = false;
    double sideWidth = 0;   // the side column, when two columns
    double editorWidth = 0; // m
    bool sideGrid = false;  // stacked and b > 324: preference and drafts side by side
    bool compact = false;   // m < 440
    bool wide = false;      // W + 220 >= 600: the header illustration shows
    double illustrationWidth = 0;

    static MomentPageGeometry forWidth(double width);
};

// The status line of the expression-preference card.
QString voiceStatusLine(const VoicePreference& voice);

// The "此刻" page of the main window: header, sample banner, selected-message card, the editor card with
// its toolbar and footer, the side cards (expression preference, drafts, the workspace's guide card) and,
// while the session is past its input step, the result overlay over everything. It owns no data.
class MomentPage : public QWidget {
    Q_OBJECT

public:
    MomentPage(MomentSession& session, MomentPageActions actions, QWidget* parent = nullptr);
    ~MomentPage() override;

    void setState(const MomentPageState& state);
    const MomentPageState& state() const { return m_state; }
    // The workspace's first-run guide card; the page shows it among its side cards unless guideHidden.
    // The page takes it over as a child.
    void setGuideCard(QWidget* card);

    MomentSession& session() const { return m_session; }
    const MomentPageActions& actions() const { return m_actions; }
    MomentPageGeometry geometry() const { return m_geometry; }
    bool draftsExpanded() const { return m_draftsExpanded; }
    void setDraftsExpanded(bool expanded);

    // For tests and the workspace: the parts a person interacts with.
    MomentPageContent* content() const { return m_content; }
    MomentResultOverlay* overlay() const { return m_overlay; }
    // Applies the geometry of the current width now (normally done on resize).
    void relayout();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void sessionChanged();
    void focusEditor();

    MomentSession& m_session;
    MomentPageActions m_actions;
    MomentPageState m_state;
    MomentPageGeometry m_geometry;
    bool m_draftsExpanded = false;
    QScrollArea* m_scroll = nullptr;
    MomentPageContent* m_content = nullptr;
    MomentResultOverlay* m_overlay = nullptr;
    QPointer<QWidget> m_guideCard;
};

} // namespace wexora
