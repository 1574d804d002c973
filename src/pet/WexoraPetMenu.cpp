#include "pet/WexoraPetMenu.h"

#include "design/ContinuousShape.h"
#include "design/DesignFont.h"
#include "design/DesignScope.h"
#include "design/SkinCopy.h"
#include "design/Symbol.h"
#include "design/SymbolPainter.h"
#include "pet/WexoraPetPanelModel.h"

#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

namespace wexora {

namespace {

const AgencyPalette& petMenuPalette(const QWidget* widget)
{
    return DesignScope::environmentOf(widget).palette;
}

enum class PetMenuTint { primary, danger, muted, ink };

// The counter key as it is pressed here.
const QString kPetMenuCounterKeys = QStringLiteral("Ctrl+Alt+J");
const QString kPetMenuNoChat = QStringLiteral("前面没有会话可罩：先点开要罩住的聊天窗口，再打开这里。");

QFont petMenuHintFont()
{
    return designFont(10, FontWeight::medium, true);
}

QColor petMenuTintColor(const AgencyPalette& palette, PetMenuTint tint)
{
    switch (tint) {
    case PetMenuTint::primary:
        return palette.primary;
    case PetMenuTint::danger:
        return palette.danger;
    case PetMenuTint::muted:
        return palette.muted;
    case PetMenuTint::ink:
        break;
    }
    return palette.ink;
}

// A borderless button: an optional symbol and a text in one colour role; chips add a filled background.
class PetMenuButton : public QAbstractButton {
public:
    PetMenuButton(const QString& text, PetMenuTint tint, std::optional<Symbol> symbol = std::nullopt,
                  QWidget* parent = nullptr)
        : QAbstractButton(parent), m_tint(tint), m_symbol(symbol)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setFont(designFont(13, FontWeight::medium));
    }

    void setChip(bool chip, bool selected)
    {
        m_chip = chip;
        m_selected = selected;
        setFont(designFont(12, selected ? FontWeight::semibold : FontWeight::regular));
        update();
    }
    void setHint(bool hint) { m_hint = hint; }
    void setTint(PetMenuTint tint)
    {
        m_tint = tint;
        update();
    }
    void setMinimumHeightHint(int height) { m_minHeight = height; }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        int width = metrics.horizontalAdvance(text()) + (m_symbol ? 20 : 0) +
                    (m_hint ? 8 + QFontMetrics(petMenuHintFont()).horizontalAdvance(kPetMenuCounterKeys) : 0);
        return {width + (m_chip ? 8 : 0), std::max(m_chip ? 28 : 24, m_minHeight)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AgencyPalette& palette = petMenuPalette(this);
        QColor color = isEnabled() ? petMenuTintColor(palette, m_tint) : palette.muted;
        if (m_chip) {
            QColor fill = m_selected ? palette.primary : palette.muted;
            fill.setAlphaF(m_selected ? 0.16 : 0.08);
            painter.fillPath(continuousRoundedRect(QRectF(rect()), 8), fill);
            color = m_selected ? palette.primary : palette.ink;
            if (!isEnabled())
                color.setAlphaF(0.45);
        }
        painter.setPen(color);
        painter.setFont(font());
        QRectF area = QRectF(rect());
        if (m_chip) {
            painter.drawText(area, Qt::AlignCenter, text());
            return;
        }
        if (m_symbol) {
            SymbolPainter::paint(painter, QRectF(area.left(), area.top(), 16, area.height()), *m_symbol, 13, color);
            area.setLeft(area.left() + 20);
        }
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, text());
        if (m_hint) {
            // The key hint in smaller rounded type, as a Linux user presses it.
            painter.setFont(petMenuHintFont());
            const double x = area.left() + QFontMetrics(font()).horizontalAdvance(text()) + 8;
            painter.drawText(QRectF(x, area.top(), area.right() - x, area.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             kPetMenuCounterKeys);
        }
    }

private:
    PetMenuTint m_tint;
    std::optional<Symbol> m_symbol;
    bool m_chip = false;
    bool m_selected = false;
    bool m_hint = false;
    int m_minHeight = 0;
};

// The close button of the title line: the cross in a 34 × 34 square.
class PetMenuCloseButton : public QAbstractButton {
public:
    explicit PetMenuCloseButton(QWidget* parent = nullptr) : QAbstractButton(parent)
    {
        setFixedSize(34, 34);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        SymbolPainter::paint(painter, QRectF(rect()), Symbol("xmark"), 12, petMenuPalette(this).muted);
    }
};

class PetMenuDivider : public QWidget {
public:
    explicit PetMenuDivider(QWidget* parent = nullptr) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), petMenuPalette(this).stroke); }
};

// The confirmation box: danger at 10 % behind, outlined at 35 %, radius 9.
class PetMenuConfirmBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AgencyPalette& palette = petMenuPalette(this);
        QColor fill = palette.danger;
        fill.setAlphaF(0.10);
        QColor stroke = palette.danger;
        stroke.setAlphaF(0.35);
        const QPainterPath shape = continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9);
        painter.fillPath(shape, fill);
        painter.setPen(QPen(stroke, 1));
        painter.drawPath(shape);
    }
};

// A label that takes its colour role from the palette at paint time.
class PetMenuRoleLabel : public QLabel {
public:
    PetMenuRoleLabel(const QString& text, PetMenuTint tint, double size, QWidget* parent = nullptr)
        : QLabel(text, parent), m_tint(tint)
    {
        setFont(designFont(size));
        setWordWrap(true);
        setTextFormat(Qt::PlainText);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(petMenuTintColor(petMenuPalette(this), m_tint));
        painter.setFont(font());
        painter.drawText(contentsRect(), int(alignment()) | (wordWrap() ? int(Qt::TextWordWrap) : 0), text());
    }

private:
    PetMenuTint m_tint;
};

} // namespace

WexoraSwitchToggle::WexoraSwitchToggle(const QString& label, QWidget* parent) : QAbstractButton(parent)
{
    setText(label);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFont(designFont(13, FontWeight::medium));
}

QSize WexoraSwitchToggle::sizeHint() const
{
    return {QFontMetrics(font()).horizontalAdvance(text()) + 8 + 30, 24};
}

void WexoraSwitchToggle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AgencyPalette& palette = petMenuPalette(this);
    painter.setPen(palette.ink);
    painter.setFont(font());
    painter.drawText(QRectF(0, 0, width() - 38, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    const QRectF track(width() - 30, (height() - 18) / 2.0, 30, 18);
    QColor off = palette.muted;
    off.setAlphaF(0.30);
    painter.fillPath(capsule(track), isChecked() ? palette.primary : off);
    const QRectF knob(isChecked() ? track.right() - 16 : track.left() + 2, track.top() + 2, 14, 14);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? palette.onPrimary : QColor(Qt::white));
    painter.drawEllipse(knob);
}

WexoraPetMenu::WexoraPetMenu(WexoraPetPanelModel& model, std::function<QDateTime()> now, QWidget* parent)
    : QWidget(parent), m_model(&model), m_now(std::move(now))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The scroll area fills the card, so rows that do not fit its height scroll instead of being cut off.
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    frame->addWidget(m_scroll);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    m_scroll->setWidget(m_content);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    // 1. The title line.
    auto* title = new QHBoxLayout;
    title->setContentsMargins(0, 0, 0, 0);
    m_caption = new PetMenuRoleLabel(QString(), PetMenuTint::muted, 11);
    m_caption->setWordWrap(false);
    m_caption->setObjectName(QStringLiteral("pet-panel-caption"));
    title->addWidget(m_caption, 1);
    auto* close = new PetMenuCloseButton;
    close->setObjectName(QStringLiteral("pet-panel-collapse"));
    close->setAccessibleName(QStringLiteral("收起Wexora面板"));
    connect(close, &QAbstractButton::clicked, this, [this] { closeMenuThen({}); });
    title->addWidget(close);
    column->addLayout(title);

    // 2. The protection switch: it asks for a confirmation and keeps showing the real state.
    m_protection = new WexoraSwitchToggle(QStringLiteral("罩住这个会话"));
    m_protection->setObjectName(QStringLiteral("pet-panel-protection"));
    connect(m_protection, &QAbstractButton::clicked, this, [this](bool on) {
        if (!m_model)
            return;
        if (on && !m_model->hasContext()) {
            // Nothing to protect: say so instead of asking for a confirmation that would do nothing.
            m_explainsNoChat = true;
            sync();
            return;
        }
        m_model->requestProtection(on);
        sync();
    });
    column->addWidget(m_protection);
    m_noChatNote = new PetMenuRoleLabel(kPetMenuNoChat, PetMenuTint::muted, 11);
    m_noChatNote->setObjectName(QStringLiteral("pet-panel-no-chat"));
    column->addWidget(m_noChatNote);

    // 3. The confirmation box.
    m_confirmBox = new PetMenuConfirmBox;
    auto* box = new QVBoxLayout(m_confirmBox);
    box->setContentsMargins(8, 8, 8, 8);
    box->setSpacing(6);
    m_confirmText = new PetMenuRoleLabel(QString(), PetMenuTint::muted, 11);
    box->addWidget(m_confirmText);
    auto* buttons = new QHBoxLayout;
    auto* confirm = new PetMenuButton(QString(), PetMenuTint::primary);
    confirm->setObjectName(QStringLiteral("pet-panel-confirm"));
    confirm->setMinimumHeightHint(36);
    m_confirm = confirm;
    connect(confirm, &QAbstractButton::clicked, this, [this] {
        if (m_model)
            m_model->confirmProtection(m_now());
    });
    auto* cancel = new PetMenuButton(QStringLiteral("取消"), PetMenuTint::muted);
    cancel->setObjectName(QStringLiteral("pet-panel-cancel"));
    cancel->setMinimumHeightHint(36);
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        if (m_model)
            m_model->setProtectionConfirmation(std::nullopt);
    });
    buttons->addWidget(confirm);
    buttons->addWidget(cancel);
    box->addLayout(buttons);
    column->addWidget(m_confirmBox);

    // 4. Back to the shielded view while the original page shows.
    m_returnButton = new PetMenuButton(QStringLiteral("回到防护视图"), PetMenuTint::primary);
    m_returnButton->setObjectName(QStringLiteral("pet-panel-return"));
    connect(m_returnButton, &QAbstractButton::clicked, this, [this] {
        if (m_model)
            m_model->actions().returnToShield();
    });
    column->addWidget(m_returnButton);

    // 5. The level chips, named as the glass skin names them.
    auto* levelSection = new QVBoxLayout;
    levelSection->setSpacing(5);
    levelSection->addWidget(new PetMenuRoleLabel(QStringLiteral("柔化程度"), PetMenuTint::ink, 12));
    auto* chips = new QHBoxLayout;
    chips->setSpacing(4);
    const auto& names = SkinCopy::glass().levelNames;
    for (const SoftenLevel level : {SoftenLevel::light, SoftenLevel::mid, SoftenLevel::points}) {
        const QString name = names.value(level, QString::fromUtf16(caseName(level).data(), caseName(level).size()));
        auto* chip = new PetMenuButton(name, PetMenuTint::ink);
        chip->setObjectName(QStringLiteral("pet-panel-level-%1").arg(int(level)));
        chip->setFixedHeight(28);
        chip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        connect(chip, &QAbstractButton::clicked, this, [this, level] {
            if (m_model)
                m_model->selectLevel(level);
        });
        chips->addWidget(chip, 1);
        m_chips.append(chip);
    }
    levelSection->addLayout(chips);
    column->addLayout(levelSection);

    // 6. The counter row, while the chat is protected.
    m_counterRow = new QWidget;
    auto* counterColumn = new QVBoxLayout(m_counterRow);
    counterColumn->setContentsMargins(0, 0, 0, 0);
    counterColumn->setSpacing(8);
    counterColumn->addWidget(new PetMenuDivider);
    auto* counter = new PetMenuButton(SkinCopy::glass().counterButton, PetMenuTint::ink, Symbol("bolt.fill"));
    counter->setHint(true);
    counter->setObjectName(QStringLiteral("pet-panel-counter"));
    m_counter = counter;
    connect(counter, &QAbstractButton::clicked, this, [this] {
        if (!m_model || !m_model->canRant())
            return; // a stale button never opens the counter panel
        closeMenuThen([model = m_model] {
            if (model)
                model->actions().openCounter();
        });
    });
    counterColumn->addWidget(counter);
    column->addWidget(m_counterRow);

    // 7. The main window, unless the chat is Feishu's.
    m_openApp = new PetMenuButton(QStringLiteral("打开Wexora"), PetMenuTint::primary);
    m_openApp->setObjectName(QStringLiteral("pet-panel-open-app"));
    connect(m_openApp, &QAbstractButton::clicked, this, [this] {
        closeMenuThen([model = m_model] {
            if (model)
                model->actions().openApp();
        });
    });
    column->addWidget(m_openApp);

    // 8.-9. Putting the pet away.
    column->addWidget(new PetMenuDivider);
    auto* closeSection = new QVBoxLayout;
    closeSection->setSpacing(3);
    auto* closePet =
        new PetMenuButton(QStringLiteral("关闭桌宠"), PetMenuTint::muted, Symbol("rectangle.compress.vertical"));
    closePet->setObjectName(QStringLiteral("pet-panel-close-pet"));
    connect(closePet, &QAbstractButton::clicked, this, [this] {
        closeMenuThen([model = m_model] {
            if (model)
                model->actions().closePet();
        });
    });
    closeSection->addWidget(closePet);
    closeSection->addWidget(
        new PetMenuRoleLabel(QStringLiteral("关掉后会收成旁边的小贴片，防护还在。"), PetMenuTint::muted, 11));
    column->addLayout(closeSection);
    column->addStretch(1);

    connect(&model, &WexoraPetPanelModel::changed, this, &WexoraPetMenu::sync);
    sync();
}

void WexoraPetMenu::closeMenuThen(const std::function<void()>& action)
{
    if (!m_model)
        return;
    m_model->setMenuOpen(false);
    m_model->resetConfirmations();
    if (action)
        action();
}

void WexoraPetMenu::sync()
{
    if (!m_model)
        return;
    const WexoraPetPanelModel& model = *m_model;
    m_caption->setText(model.statusCaption());
    m_protection->setChecked(model.isProtected());
    if (model.hasContext())
        m_explainsNoChat = false;
    m_noChatNote->setVisible(m_explainsNoChat);
    const auto confirmation = model.protectionConfirmation();
    m_confirmBox->setVisible(confirmation.has_value());
    if (confirmation == WexoraProtectionConfirmation::protect) {
        m_confirmText->setText(QStringLiteral("罩住后，这个会话里带刺的消息会被改得温和些。"));
        m_confirm->setText(QStringLiteral("确认罩住"));
    } else if (confirmation == WexoraProtectionConfirmation::remove) {
        m_confirmText->setText(QStringLiteral("移出后，消息会按原样显示。"));
        m_confirm->setText(QStringLiteral("确认移出"));
    }
    static_cast<PetMenuButton*>(m_confirm)->setTint(
        confirmation == WexoraProtectionConfirmation::remove ? PetMenuTint::danger : PetMenuTint::primary);
    m_returnButton->setVisible(model.status() == NativePetStatus::originalWeb);
    for (int i = 0; i < m_chips.size(); ++i) {
        auto* chip = static_cast<PetMenuButton*>(m_chips[i]);
        chip->setChip(true, int(model.level()) == i);
        chip->setEnabled(model.isProtected());
    }
    m_counterRow->setVisible(model.isProtected());
    m_counter->setEnabled(model.canRant());
    m_openApp->setVisible(model.showsOpenApp());
    update();
}

QAbstractButton* WexoraPetMenu::button(const QString& name) const
{
    return findChild<QAbstractButton*>(name);
}

void WexoraPetMenu::paintEvent(QPaintEvent*)
{
    // The card: surface with a stroke, radius 16; its shadow is drawn by the panel view around it.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AgencyPalette& palette = petMenuPalette(this);
    const QPainterPath shape = continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16);
    painter.fillPath(shape, palette.surface);
    painter.setPen(QPen(palette.stroke, 1));
    painter.drawPath(shape);
}

} // namespace wexora
