#include "windows/SettingsWidgets.h"

#include "design/AgencyPalette.h"
#include "design/ContinuousShape.h"
#include "design/DesignFont.h"
#include "design/DesignScope.h"
#include "design/ScopeFollower.h"
#include "design/SymbolPainter.h"

#include <QtCore/QtMath>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QMenu>
#include <QtWidgets/QVBoxLayout>

namespace wexora {

namespace {

constexpr double kSettingsSwitchWidth = 38;
constexpr double kSettingsSwitchHeight = 22;
constexpr double kSettingsPickerWidth = 120;
constexpr double kSettingsPickerHeight = 26;
constexpr double kSettingsSidebarRowHeight = 32;
constexpr double kSettingsCardRadius = 14;

} // namespace

QColor settingsToneColor(const AgencyPalette& palette, SettingsTone tone)
{
    switch (tone) {
    case SettingsTone::ink:
        return palette.ink;
    case SettingsTone::muted:
        return palette.muted;
    case SettingsTone::soft:
        return palette.soft;
    case SettingsTone::danger:
        return palette.danger;
    case SettingsTone::success:
        return palette.success;
    }
    return palette.ink;
}

// ---- text ----

SettingsText::SettingsText(const QString& text, double size, FontWeight weight, SettingsTone tone, QWidget* parent)
    : DesignWidget(parent), m_text(text), m_size(size), m_weight(weight), m_tone(tone)
{
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SettingsText::setText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    if (m_wrapping)
        setMinimumHeight(heightForWidth(width()));
    update();
}

void SettingsText::setTone(SettingsTone tone)
{
    if (m_tone == tone)
        return;
    m_tone = tone;
    update();
}

void SettingsText::setWrapping(bool wrapping)
{
    m_wrapping = wrapping;
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(wrapping);
    setSizePolicy(policy);
    updateGeometry();
}

void SettingsText::setSymbol(std::optional<Symbol> symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

QFont SettingsText::font() const
{
    return designFont(m_size, m_weight);
}

double SettingsText::symbolWidth() const
{
    return m_symbol ? m_size + 6 : 0;
}

QSize SettingsText::sizeHint() const
{
    // Lines are set 1.3 times the type size, so CJK text keeps its room.
    const QFontMetricsF metrics(font());
    return QSize(qCeil(metrics.horizontalAdvance(m_text) + symbolWidth()) + 1, qCeil(m_size * 1.3));
}

QSize SettingsText::minimumSizeHint() const
{
    return m_wrapping ? QSize(0, qCeil(m_size * 1.3)) : sizeHint();
}

int SettingsText::heightForWidth(int width) const
{
    const QFontMetricsF metrics(font());
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, qMax(1.0, width - symbolWidth()), 100000),
                                               Qt::TextWordWrap | Qt::AlignLeft, m_text);
    return qMax(qCeil(m_size * 1.3), qCeil(bounds.height()));
}

void SettingsText::resizeEvent(QResizeEvent* event)
{
    DesignWidget::resizeEvent(event);
    // Layouts that do not ask for the height at a width still give a wrapped paragraph all of its lines.
    if (m_wrapping)
        setMinimumHeight(heightForWidth(width()));
}

void SettingsText::paintEvent(QPaintEvent*)
{
    const QColor color = settingsToneColor(environment().palette, m_tone);
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF area = rect();
    if (m_symbol) {
        SymbolPainter::paint(painter, QRectF(0, 0, m_size, qMin<double>(height(), m_size * 1.3)), *m_symbol, m_size,
                             color);
        area.setLeft(symbolWidth());
    }
    painter.setFont(font());
    painter.setPen(color);
    if (m_wrapping) {
        painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_text);
        return;
    }
    const QString shown = QFontMetricsF(font()).elidedText(m_text, Qt::ElideRight, area.width());
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

// ---- row label ----

SettingsRowLabel::SettingsRowLabel(const QString& title, const std::optional<QString>& subtitle, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_title = new SettingsText(title, 14, FontWeight::regular, SettingsTone::ink, this);
    m_title->setWrapping(true);
    column->addWidget(m_title);
    m_subtitle = new SettingsText(subtitle.value_or(QString()), 12, FontWeight::regular, SettingsTone::muted, this);
    m_subtitle->setWrapping(true);
    m_subtitle->setHidden(!subtitle);
    column->addWidget(m_subtitle);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString SettingsRowLabel::title() const
{
    return m_title->text();
}

QString SettingsRowLabel::subtitle() const
{
    return m_subtitle->isHidden() ? QString() : m_subtitle->text();
}

void SettingsRowLabel::setSubtitle(const std::optional<QString>& subtitle)
{
    m_subtitle->setText(subtitle.value_or(QString()));
    m_subtitle->setHidden(!subtitle);
}

// ---- switch ----

SettingsSwitch::SettingsSwitch(const QString& accessibleLabel, QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setAccessibleName(accessibleLabel);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(qCeil(kSettingsSwitchWidth), qCeil(kSettingsSwitchHeight));
    new ScopeFollower(this, [this] { update(); });
    connect(this, &QAbstractButton::clicked, this, [this](bool on) { emit switched(on); });
}

void SettingsSwitch::showValue(bool on)
{
    if (isChecked() == on)
        return;
    const QSignalBlocker block(this);
    setChecked(on);
    update();
}

void SettingsSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AgencyPalette& p = DesignScope::environmentOf(this).palette;
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.fillPath(track, isChecked() ? p.primary : p.controlStroke);
    const double knob = height() - 4;
    const double x = isChecked() ? width() - 2 - knob : 2;
    painter.setBrush(isChecked() ? p.onPrimary : p.surface);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(x, 2, knob, knob));
}

// ---- menu picker ----

SettingsMenuPicker::SettingsMenuPicker(QList<Option> options, std::function<QString(qint64)> describe, QWidget* parent)
    : QAbstractButton(parent), m_options(std::move(options)), m_describe(std::move(describe))
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    new ScopeFollower(this, [this] { update(); });
    connect(this, &QAbstractButton::clicked, this, &SettingsMenuPicker::openMenu);
}

void SettingsMenuPicker::setValue(qint64 value)
{
    if (m_value == value)
        return;
    m_value = value;
    update();
}

QString SettingsMenuPicker::currentTitle() const
{
    for (const Option& option : m_options) {
        if (option.value == m_value)
            return option.title;
    }
    return m_describe ? m_describe(m_value) : QString();
}

void SettingsMenuPicker::choose(int index)
{
    if (index < 0 || index >= m_options.size())
        return;
    setValue(m_options.at(index).value);
    emit chosen(m_options.at(index).value);
}

QMenu* SettingsMenuPicker::menu() const
{
    return m_menu;
}

void SettingsMenuPicker::openMenu()
{
    if (!m_menu) {
        m_menu = new QMenu(this);
        for (int i = 0; i < m_options.size(); ++i) {
            QAction* action = m_menu->addAction(m_options.at(i).title);
            action->setCheckable(true);
            connect(action, &QAction::triggered, this, [this, i] { choose(i); });
        }
    }
    const QList<QAction*> actions = m_menu->actions();
    for (int i = 0; i < actions.size() && i < m_options.size(); ++i)
        actions.at(i)->setChecked(m_options.at(i).value == m_value);
    m_menu->popup(mapToGlobal(QPoint(0, height())));
}

QSize SettingsMenuPicker::sizeHint() const
{
    return QSize(qCeil(kSettingsPickerWidth), qCeil(kSettingsPickerHeight));
}

void SettingsMenuPicker::paintEvent(QPaintEvent*)
{
    const AgencyPalette& p = DesignScope::environmentOf(this).palette;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    fillContinuous(painter, frame, 7, p.inset);
    strokeInside(painter, frame, 7, p.controlStroke);
    painter.setFont(designFont(13));
    painter.setPen(p.ink);
    const QRectF text = frame.adjusted(10, 0, -26, 0);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(painter.font()).elidedText(currentTitle(), Qt::ElideRight, text.width()));
    SymbolPainter::paint(painter, QRectF(frame.right() - 22, frame.top(), 14, frame.height()), Symbol("chevron.down"),
                         10, p.muted);
}

// ---- sidebar ----

SettingsSidebarButton::SettingsSidebarButton(Symbol symbol, const QString& title, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol)
{
    setText(title);
    setAccessibleName(title);
    // Checked is how the selected row is announced.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    new ScopeFollower(this, [this] { update(); });
}

void SettingsSidebarButton::setSelected(bool selected)
{
    m_selected = selected;
    const QSignalBlocker block(this);
    setChecked(selected);
    update();
}

QSize SettingsSidebarButton::sizeHint() const
{
    return QSize(144, qCeil(kSettingsSidebarRowHeight));
}

void SettingsSidebarButton::paintEvent(QPaintEvent*)
{
    const AgencyPalette& p = DesignScope::environmentOf(this).palette;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF area(rect());
    if (m_selected)
        fillContinuous(painter, area, 8, p.selected);
    const QColor color = m_selected ? p.ink : p.muted;
    SymbolPainter::paint(painter, QRectF(10, 0, 16, area.height()), m_symbol, 14, color);
    painter.setFont(designFont(13, m_selected ? FontWeight::semibold : FontWeight::medium));
    painter.setPen(color);
    painter.drawText(area.adjusted(34, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// ---- fills ----

SettingsFill::SettingsFill(std::function<QColor(const AgencyPalette&)> color, QWidget* parent)
    : DesignWidget(parent), m_color(std::move(color))
{}

void SettingsFill::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), m_color(environment().palette));
}

SettingsCard::SettingsCard(QWidget* parent) : DesignWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void SettingsCard::paintEvent(QPaintEvent*)
{
    const AgencyPalette& p = environment().palette;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(rect());
    fillContinuous(painter, frame, kSettingsCardRadius, p.surface);
    strokeInside(painter, frame, kSettingsCardRadius, p.stroke);
}

} // namespace wexora
