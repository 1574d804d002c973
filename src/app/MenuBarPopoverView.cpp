#include "app/MenuBarPopoverView.h"

#include "app/MenuBarRowButton.h"
#include "app/MenuBarSection.h"
#include "app/PopoverLabel.h"
#include "design/AgencyLogo.h"
#include "design/AgencyThemed.h"
#include "design/DesignResources.h"
#include "design/Symbol.h"
#include "design/SymbolPainter.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace wexora {

namespace {

// The lock before the privacy line, in the soft colour.
class LockMark final : public DesignWidget {
public:
    explicit LockMark(QWidget* parent) : DesignWidget(parent) { setFixedSize(12, 14); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        SymbolPainter::paint(painter, rect(), Symbol("lock"), 10, environment().palette.soft);
    }
};

} // namespace

MenuBarPopoverView::MenuBarPopoverView(MenuBarActions actions, SourceApp sourceApp, QWidget* parent)
    : DesignWidget(parent), m_actions(std::move(actions)), m_sourceApp(sourceApp)
{
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(7, 7, 7, 7);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(8, 8, 8, 8);
    headerRow->setSpacing(9);
    headerRow->addWidget(new AgencyLogo(30, header), 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(new PopoverLabel(QStringLiteral("Wexora"), 13, FontWeight::bold, PopoverLabel::Tone::ink, header));
    names->addWidget(
        new PopoverLabel(QStringLiteral("此刻由你决定"), 11, FontWeight::regular, PopoverLabel::Tone::soft, header));
    headerRow->addLayout(names);
    headerRow->addStretch();
    column->addWidget(header);

    for (const int group : {1, 2}) {
        auto* section = new MenuBarSection(this);
        auto* rows = new QVBoxLayout(section);
        rows->setContentsMargins(0, 4, 0, 4);
        rows->setSpacing(0);
        for (const MenuBarRowInfo& info : menuBarRows()) {
            if (info.group != group)
                continue;
            auto* row = new MenuBarRowButton(info, section);
            connect(row, &MenuBarRowButton::clicked, this, [this](MenuBarRow clicked) {
                // Only the quick reply is told which application was in front.
                const SourceApp source = clicked == MenuBarRow::quickReply ? m_sourceApp : SourceApp{};
                // Closing may delete this view later; the actions are copied first.
                const MenuBarActions copied = m_actions;
                clickMenuBarRow(clicked, copied, source);
            });
            rows->addWidget(row);
            m_rows.append(row);
        }
        column->addWidget(section);
    }

    auto* footer = new MenuBarSection(this);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(8, 7, 8, 3);
    footerRow->setSpacing(5);
    footerRow->addWidget(new LockMark(footer), 0, Qt::AlignVCenter);
    footerRow->addWidget(new PopoverLabel(QStringLiteral("只处理你主动提供的内容"), 11, FontWeight::regular,
                                          PopoverLabel::Tone::soft, footer));
    footerRow->addStretch();
    column->addWidget(footer);
    column->addStretch();
}

void MenuBarPopoverView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), environment().palette.surface);
}

AgencyThemed* MenuBarPopoverView::makeRoot(AgencyAppearance appearance, MenuBarActions actions, SourceApp sourceApp)
{
    ensureDesignResources();
    return new AgencyThemed(appearance, new MenuBarPopoverView(std::move(actions), sourceApp));
}

} // namespace wexora
