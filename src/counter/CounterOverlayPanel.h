#pragma once

#include <QtWidgets/QWidget>

class QScrollArea;

namespace wexora {

class NativeCounterContent;
class NativeCounterController;

// The counter panel's window: a frameless tool window over the chat client, translucent, shown without
// activation. It may take keyboard focus only while `allowsKey` holds (the draft has blanks to type in);
// otherwise the client keeps the focus. Content taller than the window scrolls.
class CounterOverlayPanel : public QWidget {
    Q_OBJECT

public:
    explicit CounterOverlayPanel(NativeCounterController& controller);
    ~CounterOverlayPanel() override;

    bool allowsKey() const { return m_allowsKey; }
    void setAllowsKey(bool allows);
    // The height the content needs at a width.
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    // Moves to the frame (Qt's top-left coordinates) and shows without activating when hidden; a frame that
    // did not change and a shown panel cost nothing.
    void place(const QRect& frame);

    NativeCounterContent& content() const { return *m_content; }

private:
    NativeCounterContent* m_content = nullptr;
    QScrollArea* m_scroll = nullptr;
    bool m_allowsKey = false;
};

} // namespace wexora
