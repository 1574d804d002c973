#pragma once

#include <QtWidgets/QScrollArea>

namespace wexora {

class AgencyController;

// The "使用帮助" page: what the product is for, four entry cards that lead to where a common task is done,
// and the privacy promise. It keeps nothing; its buttons change the controller's page or sheet.
class HelpPage final : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int kHelpColumnWidth = 1050;

    explicit HelpPage(AgencyController& controller, QWidget* parent = nullptr);

    // For tests: the content column and the entry cards in reading order.
    QWidget* column() const { return m_column; }
    QList<QWidget*> entryCards() const { return m_cards; }

private:
    AgencyController& m_controller;
    QWidget* m_column = nullptr;
    QList<QWidget*> m_cards;
};

} // namespace wexora
