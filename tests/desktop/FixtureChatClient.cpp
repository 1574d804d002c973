// A chat client of our own for the desktop tests, shaped like the WeCom and DingTalk chat windows: a
// contact list, a splitter line, a header, a message table of rows with avatars, sender names and
// bubbles, and a composer. Run with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 so its tree is on the
// accessibility bus. It reports what reaches it on standard output, one line per event, so a test can
// count keys and clicks: "ready <window id>", "return <shift 0|1> <composer text>", "click <x> <y>",
// "send <composer text>" (the send button), "selected <characters>" (the composer's selection changed).
// Lines on standard input change the chat the way a running client does, each answered "done <line>":
// "say <text>" (a new incoming message at the end), "edit <row> <text>" (a message's text),
// "move <x> <y>" (the window), "title <name>" (another conversation shown in the header) and, with --scroll, "scroll <y>" (the message list's offset; at the
// end, the list follows new messages).
//
//   wexora_fixture_chat_client [--rows N] [--scroll]   N generated rows instead of the conversation
//   below; --scroll puts the message table in a scroll area of a window of ordinary height

#include <QtCore/QSocketNotifier>
#include <QtGui/QAccessible>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAccessibleWidget>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

const char* const kRoleProperty = "fixtureRole";

void report(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Widgets that carry a role in kRoleProperty are plain containers with that accessible role.
QAccessibleInterface* roleFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || !widget->property(kRoleProperty).isValid()) {
        return nullptr;
    }
    return new QAccessibleWidget(widget, QAccessible::Role(widget->property(kRoleProperty).toInt()));
}

QWidget* withRole(QWidget* widget, QAccessible::Role role)
{
    widget->setProperty(kRoleProperty, int(role));
    return widget;
}

class Composer : public QPlainTextEdit {
protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            const bool shift = event->modifiers() & Qt::ShiftModifier;
            report(QStringLiteral("return %1 %2").arg(shift ? 1 : 0).arg(toPlainText()));
            if (!shift) {
                return;
            }
        }
        QPlainTextEdit::keyPressEvent(event);
    }
};

class ChatWindow : public QWidget {
protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        report(QStringLiteral("click %1 %2").arg(event->globalPosition().x()).arg(event->globalPosition().y()));
    }
};

class ClickableTable : public QWidget {
protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        report(QStringLiteral("click %1 %2").arg(event->globalPosition().x()).arg(event->globalPosition().y()));
    }
};

struct Message {
    enum Kind { day, incoming, outgoing } kind;
    QString sender;
    QString text;
    bool senderIsButton = false;
};

QLabel* label(const QString& text, QWidget* parent)
{
    auto* result = new QLabel(text, parent);
    result->setAccessibleName(text);
    return result;
}

QWidget* avatar(QWidget* parent)
{
    auto* result = withRole(new QWidget(parent), QAccessible::Graphic);
    result->setFixedSize(40, 40);
    result->setAutoFillBackground(true);
    result->setStyleSheet(QStringLiteral("background: #7aa7d9"));
    return result;
}

// A bubble is painted text, as chat clients draw them: one accessible text element carrying the
// message as its name, with nothing below it.
class Bubble : public QWidget {
public:
    Bubble(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {}

    void setText(const QString& text)
    {
        m_text = text;
        setAccessibleName(text);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0xe8, 0xf0, 0xfe));
        painter.drawText(rect().adjusted(6, 4, -6, -4), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    }

private:
    QString m_text;
};

// Every bubble in message order, for "edit".
QList<Bubble*> bubbles;

QWidget* bubble(const QString& text, QWidget* parent)
{
    auto* result = new Bubble(text, parent);
    bubbles.append(result);
    withRole(result, QAccessible::EditableText);
    result->setAccessibleName(text);
    result->setFixedSize(300, text.contains(QLatin1Char('\n')) ? 50 : 30);
    return result;
}

QWidget* row(const Message& message, QWidget* parent)
{
    auto* rowWidget = withRole(new QWidget(parent), QAccessible::Row);
    auto* rowLayout = new QHBoxLayout(rowWidget);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto* cell = withRole(new QWidget(rowWidget), QAccessible::Cell);
    rowLayout->addWidget(cell);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(10, 4, 10, 4);
    if (message.kind == Message::day) {
        layout->addStretch();
        layout->addWidget(label(message.text, cell));
        layout->addStretch();
        return rowWidget;
    }
    if (message.kind == Message::outgoing) {
        layout->addStretch();
        layout->addWidget(bubble(message.text, cell), 0, Qt::AlignTop);
        layout->addWidget(avatar(cell), 0, Qt::AlignTop);
        return rowWidget;
    }
    layout->addWidget(avatar(cell), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    if (message.senderIsButton) {
        auto* name = new QPushButton(message.sender, cell);
        name->setFlat(true);
        column->addWidget(name, 0, Qt::AlignLeft);
    } else {
        column->addWidget(label(message.sender, cell), 0, Qt::AlignLeft);
    }
    column->addWidget(bubble(message.text, cell));
    layout->addLayout(column);
    layout->addStretch();
    return rowWidget;
}

QList<Message> conversation(int generatedRows)
{
    if (generatedRows > 0) {
        QList<Message> result;
        for (int i = 0; i < generatedRows; ++i) {
            if (i % 2 == 0) {
                result.append({Message::incoming, QStringLiteral("李四"), QStringLiteral("第%1条消息").arg(i)});
            } else {
                result.append({Message::outgoing, {}, QStringLiteral("好的，第%1条").arg(i)});
            }
        }
        return result;
    }
    return {
        {Message::day, {}, QStringLiteral("昨天 下午3:05")},
        {Message::incoming, QStringLiteral("李四"), QStringLiteral("明天的会议改到下午三点")},
        {Message::outgoing, {}, QStringLiteral("好的，收到")},
        {Message::day, {}, QStringLiteral("今天")},
        {Message::incoming, QStringLiteral("李四"), QStringLiteral("你这个方案到底\n有没有想清楚？")},
        {Message::incoming, QStringLiteral("王五"), QStringLiteral("附件在这里\uFFFC"), true},
    };
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QAccessible::installFactory(roleFactory);
    int generatedRows = 0;
    const QStringList args = app.arguments();
    if (const qsizetype at = args.indexOf(QStringLiteral("--rows")); at >= 0 && at + 1 < args.size()) {
        generatedRows = args[at + 1].toInt();
    }
    const bool scrolling = args.contains(QStringLiteral("--scroll"));

    ChatWindow window;
    withRole(&window, QAccessible::Window);
    window.setWindowTitle(QStringLiteral("企业微信"));
    auto* outer = new QHBoxLayout(&window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* contacts = withRole(new QWidget(&window), QAccessible::Grouping);
    contacts->setFixedWidth(300);
    auto* contactLayout = new QVBoxLayout(contacts);
    contactLayout->addWidget(label(QStringLiteral("消息"), contacts));
    contactLayout->addWidget(label(QStringLiteral("李四"), contacts));
    contactLayout->addStretch();
    outer->addWidget(contacts);

    auto* splitter = withRole(new QWidget(&window), QAccessible::Splitter);
    splitter->setFixedWidth(1);
    splitter->setAutoFillBackground(true);
    splitter->setStyleSheet(QStringLiteral("background: #888"));
    outer->addWidget(splitter);

    auto* chat = new QWidget(&window);
    auto* chatLayout = new QVBoxLayout(chat);
    chatLayout->setContentsMargins(0, 0, 0, 0);
    chatLayout->setSpacing(0);
    auto* header = withRole(new QWidget(chat), QAccessible::Grouping);
    header->setFixedHeight(60);
    auto* headerLayout = new QHBoxLayout(header);
    QLabel* headerTitle = label(QStringLiteral("李四"), header);
    headerLayout->addWidget(headerTitle);
    headerLayout->addWidget(label(QStringLiteral("@微信"), header));
    headerLayout->addStretch();
    headerLayout->addWidget(label(QStringLiteral("12:30"), header));
    chatLayout->addWidget(header);

    auto* table = withRole(new ClickableTable, QAccessible::Table);
    table->setParent(chat);
    auto* tableLayout = new QVBoxLayout(table);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    tableLayout->setSpacing(0);
    for (const Message& message : conversation(generatedRows)) {
        tableLayout->addWidget(row(message, table));
    }
    tableLayout->addStretch();
    QScrollArea* scrollArea = nullptr;
    if (scrolling) {
        // The scroll area is the table the readers find; its rows move inside it.
        scrollArea = new QScrollArea(chat);
        withRole(scrollArea, QAccessible::Table);
        table->setProperty(kRoleProperty, int(QAccessible::Grouping));
        scrollArea->setWidgetResizable(true);
        scrollArea->setWidget(table);
        // As chat views do, the list stays at its newest message while it shows it.
        auto* bar = scrollArea->verticalScrollBar();
        auto atEnd = std::make_shared<bool>(false);
        QObject::connect(bar, &QScrollBar::valueChanged, bar,
                         [bar, atEnd] { *atEnd = bar->value() == bar->maximum(); });
        QObject::connect(bar, &QScrollBar::rangeChanged, bar, [bar, atEnd](int, int maximum) {
            if (*atEnd) {
                bar->setValue(maximum);
            }
        });
        chatLayout->addWidget(scrollArea, 1);
    } else {
        chatLayout->addWidget(table, 1);
    }

    auto* composer = new Composer;
    composer->setParent(chat);
    composer->setFixedHeight(100);
    composer->setAccessibleName(QStringLiteral("输入框"));
    chatLayout->addWidget(composer);
    auto* send = new QPushButton(QStringLiteral("发送"), chat);
    chatLayout->addWidget(send, 0, Qt::AlignRight);
    QObject::connect(send, &QPushButton::clicked, composer,
                     [composer] { report(QStringLiteral("send ") + composer->toPlainText()); });
    QObject::connect(composer, &QPlainTextEdit::selectionChanged, composer, [composer] {
        report(QStringLiteral("selected %1").arg(composer->textCursor().selectedText().size()));
    });
    outer->addWidget(chat, 1);

    window.resize(1200, generatedRows > 0 ? 1000 : 800);
    if (generatedRows > 0 && !scrolling) {
        window.setMinimumHeight(generatedRows * 64 + 300);
    }
    window.show();
    composer->setFocus();

    QSocketNotifier commands(0, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t got = ::read(0, buffer, sizeof buffer);
        if (got <= 0) {
            commands.setEnabled(false); // the test closed its end
            return;
        }
        pending.append(buffer, got);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            const QString verb = line.section(QLatin1Char(' '), 0, 0);
            if (verb == QLatin1String("say")) {
                const Message message{Message::incoming, QStringLiteral("李四"), line.section(QLatin1Char(' '), 1)};
                tableLayout->insertWidget(tableLayout->count() - 1, row(message, table));
            } else if (verb == QLatin1String("edit")) {
                const int index = line.section(QLatin1Char(' '), 1, 1).toInt();
                if (index >= 0 && index < bubbles.size()) {
                    bubbles[index]->setText(line.section(QLatin1Char(' '), 2));
                }
            } else if (verb == QLatin1String("scroll") && scrollArea) {
                scrollArea->verticalScrollBar()->setValue(line.section(QLatin1Char(' '), 1, 1).toInt());
            } else if (verb == QLatin1String("title")) {
                headerTitle->setText(line.section(QLatin1Char(' '), 1));
                headerTitle->setAccessibleName(headerTitle->text());
            } else if (verb == QLatin1String("move")) {
                window.move(line.section(QLatin1Char(' '), 1, 1).toInt(), line.section(QLatin1Char(' '), 2, 2).toInt());
            }
            report(QStringLiteral("done ") + line);
        }
    });

    report(QStringLiteral("ready %1").arg(window.winId()));
    return app.exec();
}
