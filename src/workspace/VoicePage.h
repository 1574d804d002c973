#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QScrollArea>

class QAbstractButton;
class QMessageBox;
class QVBoxLayout;

namespace wexora {

class AgencyController;
class AgencyEditor;
class AgencyLabel;
class AgencySegmented;
class AgencyTextField;
class StyledButton;

// The "我的方式" page: the expression preference (style, boundaries, confirm, use on or off), the export and
// deletion of everything kept on this machine, and the workspace appearance. Everything it changes lives in
// the workspace store; the typed boundary and the open clear question are its only state.
class VoicePage final : public QScrollArea {
    Q_OBJECT

public:
    explicit VoicePage(AgencyController& controller, QWidget* parent = nullptr);

    // Appends the typed boundary, trimmed; blank input changes nothing.
    void addBoundary();
    // Removes the boundary at this position; a position outside the list changes nothing.
    void removeBoundary(int position);
    void confirm();
    // "导出数据": asks where to, then writes through the controller (which toasts how it went).
    void exportContent();
    // "清空我的内容": asks first.
    void askToClear();

    // For tests: what a person types into and presses.
    AgencyEditor* styleEditor() const { return m_style; }
    AgencyTextField* boundaryField() const { return m_boundaryField; }
    StyledButton* addButton() const { return m_add; }
    StyledButton* confirmButton() const { return m_confirm; }
    StyledButton* resetButton() const { return m_reset; }
    QAbstractButton* useSwitch() const { return m_switch; }
    AgencySegmented* appearancePicker() const { return m_appearance; }
    QMessageBox* clearAlert() const;
    QString statusText() const;
    QStringList boundaryRows() const;

private:
    void refresh();
    void refreshAddButton();

    AgencyController& m_controller;
    AgencyEditor* m_style = nullptr;
    QWidget* m_boundaryBlock = nullptr;
    QVBoxLayout* m_boundaryRows = nullptr;
    AgencyTextField* m_boundaryField = nullptr;
    StyledButton* m_add = nullptr;
    StyledButton* m_confirm = nullptr;
    StyledButton* m_reset = nullptr;
    AgencyLabel* m_status = nullptr;
    QAbstractButton* m_switch = nullptr;
    AgencySegmented* m_appearance = nullptr;
    QPointer<QMessageBox> m_clearAlert;
};

} // namespace wexora
