#pragma once

#include "design/DesignWidget.h"
#include "stores/ProtectedChat.h"

#include <QtCore/QList>

#include <functional>

class QAbstractButton;
class QVBoxLayout;

namespace wexora {

class AgencyLabel;
class AgencyTextField;
class StyledButton;

// Edits the member list of one protected group chat on a working copy. Save hands the copy over and answers
// whether it was stored; while it was not (the chat has gone), the sheet stays open and says so.
class MemberFilterSheet final : public DesignWidget {
    Q_OBJECT

public:
    static constexpr int kSheetWidth = 460;

    using Save = std::function<bool(const ProtectedChat& chat)>;
    MemberFilterSheet(const ProtectedChat& chat, Save save, std::function<void()> cancel, QWidget* parent = nullptr);

    const ProtectedChat& chat() const { return m_chat; }
    QString title() const;
    QString notice() const;

    // What a person types into and presses.
    AgencyTextField* input() const { return m_input; }
    StyledButton* addButton() const { return m_add; }
    StyledButton* allMembersButton() const { return m_all; }
    StyledButton* cancelButton() const { return m_cancel; }
    StyledButton* saveButton() const { return m_save; }
    // The remove button of each member line, in list order.
    QList<QAbstractButton*> removeButtons() const;

    void addMember();
    void removeMember(const QString& name);
    void coverEveryone();
    void saveChat();
    void cancel();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void submit(const ProtectedChat& chat);
    void refreshMembers();

    ProtectedChat m_chat;
    Save m_saveAction;
    std::function<void()> m_cancelAction;
    AgencyLabel* m_title = nullptr;
    AgencyTextField* m_input = nullptr;
    StyledButton* m_add = nullptr;
    QWidget* m_members = nullptr;
    QVBoxLayout* m_memberLayout = nullptr;
    AgencyLabel* m_notice = nullptr;
    StyledButton* m_all = nullptr;
    StyledButton* m_cancel = nullptr;
    StyledButton* m_save = nullptr;
};

} // namespace wexora
