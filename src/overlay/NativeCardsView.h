#pragma once

#include "design/DesignScope.h"
#include "overlay/NativeCard.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>

namespace wexora {

class Clock;
class NativeCardView;
class NativeShieldModel;

// The "合上" tab under a peeked message: folds it back.
class NativeFoldTab : public QAbstractButton {
    Q_OBJECT
public:
    explicit NativeFoldTab(QWidget* parent = nullptr);
    // The tab's width is its label's own; its height is the layout's tab height.
    QSize sizeFor(double height) const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Everything the shield draws above its cover, in panel coordinates: the dashed outline and the fold tab
// of each peeked message, then the cards (above the reveals), each identified by its id across layouts so
// a card that stays is redrawn in place. The model's skin is the design skin of everything inside.
class NativeCardsView : public DesignScope {
    Q_OBJECT
public:
    NativeCardsView(NativeShieldModel& model, const Clock& clock, QWidget* parent = nullptr);

    NativeCardView* cardView(const QString& id) const;
    NativeFoldTab* foldTab(const QString& id) const;
    int cardCount() const { return static_cast<int>(m_cards.size()); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void syncLayout();

    QPointer<NativeShieldModel> m_model;
    const Clock& m_clock;
    QHash<QString, NativeCardView*> m_cards;
    QHash<QString, NativeFoldTab*> m_tabs;
};

} // namespace wexora
