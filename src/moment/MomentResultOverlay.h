#pragma once

#include "design/AgencyEditor.h"
#include "design/AgencyTextField.h"
#include "design/StyledButton.h"
#include "moment/MomentPage.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class QAbstractButton;
class QScrollArea;

namespace wexora {

class MomentSession;

// The panel in which a submitted moment is worked through, over the whole moment page while the session
// is past its input step: a scrim, and a card showing the current step (quick drafts, see, intent, anchor,
// draft candidates). Every way of closing it puts the moment aside.
class MomentResultOverlay : public QWidget {
    Q_OBJECT

public:
    static QString savedText() { return QStringLiteral("已保存到「此刻」的草稿"); }

    MomentResultOverlay(MomentSession& session, const MomentPageActions& actions, QWidget* parent = nullptr);

    // The card's frame for the overlay's current size.
    QRect cardRect() const;
    QWidget* card() const { return m_card; }
    // The buttons of the hand-back row, when the current step has one.
    StyledButton* copyButton() const { return m_copy; }
    StyledButton* saveButton() const { return m_save; }
    // Rebuilds the step view when what it shows changed, else updates it in place.
    void sync();
    // The current step's button with this text, if any (for tests and accessibility).
    QAbstractButton* button(const QString& text) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString structureKey() const;
    void rebuild();
    void placeCard();
    void syncInPlace();
    // The text and readiness the hand-back row acts on.
    std::optional<QString> handBackText() const;
    bool handBackReady() const;
    void save();

    QWidget* buildQuick();
    QWidget* buildSee();
    QWidget* buildIntent();
    QWidget* buildAnchor();
    QWidget* buildDraft();
    QWidget* stepHeader(QWidget* parent);
    QWidget* sourceCard(QWidget* parent);
    QWidget* handBackRow(QWidget* parent);

    MomentSession& m_session;
    const MomentPageActions& m_actions;
    QWidget* m_card = nullptr;
    QScrollArea* m_scroll = nullptr;
    QString m_key;
    QPointer<StyledButton> m_copy;
    QPointer<StyledButton> m_save;
    QPointer<StyledButton> m_continue;
    QPointer<AgencyEditor> m_editor;
    QPointer<AgencyTextField> m_reason;
};

} // namespace wexora
