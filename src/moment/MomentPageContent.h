#pragma once

#include "moment/MomentPage.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class QAbstractButton;
class QBoxLayout;
class QGridLayout;
class QVBoxLayout;

namespace wexora {

class AgencyEditor;
class HomeSignal;
class MomentFooter;
class MomentText;
class MomentToolbar;
class StyledButton;

// Everything of the moment page under its scroll area: header, sample banner, selected-message card, the
// editor card and the side cards, laid out by the page's geometry.
class MomentPageContent : public QWidget {
    Q_OBJECT

public:
    explicit MomentPageContent(MomentPage& page);

    void applyGeometry(const MomentPageGeometry& geometry, int width);
    void sessionChanged();
    void stateChanged();
    void setGuideCard(QWidget* card);

    AgencyEditor* editor() const { return m_editor; }
    MomentToolbar* toolbar() const { return m_toolbar; }
    MomentFooter* footer() const { return m_footer; }
    QWidget* banner() const { return m_banner; }
    QWidget* chatCard() const { return m_chatCard; }
    QWidget* editorCard() const { return m_editorCard; }
    QWidget* voiceCard() const { return m_voiceCard; }
    QWidget* draftsCard() const { return m_draftsCard; }
    HomeSignal* illustration() const { return m_signal; }
    MomentText* titleText() const { return m_title; }
    MomentText* emptyHint() const { return m_emptyHint; }
    MomentText* signInNote() const { return m_signInNote; }
    // The drafts card's rows, its toggle and its delete buttons as now shown.
    QList<QAbstractButton*> draftRows() const { return m_draftRows; }
    QList<QAbstractButton*> deleteButtons() const { return m_deleteButtons; }
    QAbstractButton* draftsToggle() const { return m_draftsToggle; }

private:
    QWidget* buildHeader();
    QWidget* buildBanner();
    QWidget* buildChatCard();
    QWidget* buildEditorCard();
    void rebuildDrafts();
    void placeSideCards();

    MomentPage& m_page;
    MomentSession& m_session;
    QVBoxLayout* m_column = nullptr;
    MomentText* m_title = nullptr;
    HomeSignal* m_signal = nullptr;
    QWidget* m_banner = nullptr;
    QWidget* m_chatCard = nullptr;
    MomentText* m_chatTitle = nullptr;
    MomentText* m_chatSource = nullptr;
    QWidget* m_body = nullptr;
    QBoxLayout* m_bodyLayout = nullptr;
    QWidget* m_editorCard = nullptr;
    MomentToolbar* m_toolbar = nullptr;
    MomentFooter* m_footer = nullptr;
    MomentText* m_editorLabel = nullptr;
    AgencyEditor* m_editor = nullptr;
    MomentText* m_emptyHint = nullptr;
    MomentText* m_signInNote = nullptr;
    QWidget* m_side = nullptr;
    QGridLayout* m_sideLayout = nullptr;
    QWidget* m_voiceCard = nullptr;
    QWidget* m_draftsCard = nullptr;
    QVBoxLayout* m_draftsLayout = nullptr;
    QList<QAbstractButton*> m_draftRows;
    QList<QAbstractButton*> m_deleteButtons;
    QAbstractButton* m_draftsToggle = nullptr;
    QPointer<QWidget> m_guide;
    MomentPageGeometry m_geometry;
    bool m_placed = false;
    MomentMode m_shownMode = MomentMode::reply;
};

} // namespace wexora
