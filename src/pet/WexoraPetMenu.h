#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>

#include <functional>

class QLabel;
class QScrollArea;

namespace wexora {

class WexoraPetPanelModel;

// A small switch: the label, then a 30 × 18 capsule at the trailing edge. Pressing flips the value.
class WexoraSwitchToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit WexoraSwitchToggle(const QString& label, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The pet's menu card for the chat in front: title line, protection switch with its confirmation, the return
// button, the level chips, the counter row, the open-app button and the close-pet row. It reads the model and
// calls its operations; rows that do not fit scroll.
class WexoraPetMenu : public QWidget {
    Q_OBJECT
public:
    explicit WexoraPetMenu(WexoraPetPanelModel& model, std::function<QDateTime()> now, QWidget* parent = nullptr);

    // Brings every row in line with the model.
    void sync();
    // A row by its accessibility identifier or object name, for tests.
    QAbstractButton* button(const QString& name) const;
    QWidget* content() const { return m_content; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // The note shown when the switch cannot apply (no chat in front); hidden otherwise.
    QLabel* noChatNote() const { return m_noChatNote; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void closeMenuThen(const std::function<void()>& action);

    QPointer<WexoraPetPanelModel> m_model;
    std::function<QDateTime()> m_now;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QLabel* m_caption = nullptr;
    WexoraSwitchToggle* m_protection = nullptr;
    QWidget* m_confirmBox = nullptr;
    QLabel* m_confirmText = nullptr;
    QAbstractButton* m_confirm = nullptr;
    QAbstractButton* m_returnButton = nullptr;
    QList<QAbstractButton*> m_chips;
    QWidget* m_counterRow = nullptr;
    QAbstractButton* m_counter = nullptr;
    QAbstractButton* m_openApp = nullptr;
    QLabel* m_noChatNote = nullptr;
    // The switch was flipped on with no chat in front: the note says why nothing happens.
    bool m_explainsNoChat = false;
};

} // namespace wexora
