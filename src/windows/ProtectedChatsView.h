#pragma once

#include "chatapps/FeishuConversationItem.h"
#include "design/DesignWidget.h"
#include "stores/ProtectedChat.h"

#include <QtCore/QPointer>

#include <functional>
#include <optional>

class QDialog;
class QVBoxLayout;

namespace wexora {

class AgencyLabel;
class AgencyTextField;
class MemberFilterSheet;
class ShieldSession;
class ShieldStore;
class StyledButton;

// The protected-chats window's content: the Feishu chats to search and protect (only while Feishu is a
// shielded source), the WeCom and DingTalk chats to take out of protection, and the member filter of group
// chats. It keeps no copy of the stored chats: rows are derived again on every change of the store or the
// session, and every change goes through the store at once.
class ProtectedChatsView final : public DesignWidget {
    Q_OBJECT

public:
    static constexpr int kSideColumnWidth = 300;

    // `close` present: the header shows "完成", which calls it. Store and session must outlive the view.
    ProtectedChatsView(ShieldSession& session, ShieldStore& store, std::function<void()> close = {},
                       QWidget* parent = nullptr);
    ~ProtectedChatsView() override;

    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    bool showsFeishu() const;

    // The rows in list order; each carries "chatTitle" and "chatSource" (the ChatSource as an int).
    QList<QWidget*> rows() const;
    // The status line's text; empty while hidden.
    QString statusText() const;
    AgencyTextField* searchField() const { return m_search; }
    AgencyLabel* hintLabel() const { return m_hint; }
    QWidget* adviceCard() const { return m_advice; }
    StyledButton* doneButton() const { return m_done; }

    // The actions behind the rows' controls.
    void setFeishuProtection(const QString& title, bool on);
    void setNotificationsSecured(const QString& chatId, bool secured);
    void removeNativeChat(const ProtectedChat& chat);
    // Opens the member sheet over the window for the stored chat with that id (replacing an open one).
    void editMembers(const QString& chatId);

    // The chat whose member sheet is open, and the sheet; none while closed.
    const std::optional<ProtectedChat>& editingMembers() const { return m_editingMembers; }
    MemberFilterSheet* memberSheet() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void refreshRows();
    QWidget* feishuRow(const QString& title, const std::optional<FeishuConversationItem>& item);
    QWidget* nativeRow(const ProtectedChat& chat);
    QWidget* rowFrame(const QString& title, QWidget* detail, QWidget* control);
    QWidget* memberButton(const ProtectedChat& chat, QWidget* parent);
    void closeMemberSheet();

    ShieldSession& m_session;
    ShieldStore& m_store;
    std::function<void()> m_close;
    QString m_query;
    // What the rows were last built from; unchanged input keeps the widgets (and a click in progress).
    QString m_rowsKey;
    std::optional<ProtectedChat> m_editingMembers;
    QPointer<QDialog> m_sheetDialog;
    QPointer<MemberFilterSheet> m_sheet;

    StyledButton* m_done = nullptr;
    AgencyTextField* m_search = nullptr;
    AgencyLabel* m_hint = nullptr;
    AgencyLabel* m_status = nullptr;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowLayout = nullptr;
    QWidget* m_advice = nullptr;
};

} // namespace wexora
