// The yardstick for the application's start: a bare Qt window of the main window's size and title, nothing
// else, started the same way. Built a second time with one line of Chinese in the design's face at its top
// left (the centre pixel the benchmark watches stays the window's own colour): what drawing any Chinese text
// adds to a start (fontconfig, opening the face, shaping), which the bare window never pays.

#include <QApplication>
#include <QMainWindow>
#ifdef WEXORA_BARE_WINDOW_TEXT
#include <QLabel>
#endif

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Wexora"));
    window.resize(1420, 900);
#ifdef WEXORA_BARE_WINDOW_TEXT
    auto* label = new QLabel(QStringLiteral("此刻"));
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(14);
    label->setFont(font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    window.setCentralWidget(label);
#endif
    window.show();
    return QApplication::exec();
}
