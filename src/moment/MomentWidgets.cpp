#include "moment/MomentWidgets.h"

#include "design/AgencyKbd.h"
#include "design/AgencySegmented.h"
#include "design/ContinuousShape.h"
#include "design/DesignFont.h"
#include "design/StyledButton.h"
#include "design/SymbolPainter.h"
#include "moment/MomentSession.h"

#include <QtCore/QHash>
#include <QtGui/QFontMetricsF>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QRadialGradient>
#include <QtGui/QTextLayout>
#include <QtWidgets/QHBoxLayout>

#include <cmath>

namespace wexora {

namespace {

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(std::clamp(color.alphaF() * opacity, 0.0, 1.0)));
    return color;
}

constexpr double kRuleWidth = 1;

} // namespace

// MomentText

MomentText::MomentText(const QString& text, double size, FontWeight weight, Role role, int maxLines, QWidget* parent)
    : DesignWidget(parent), m_text(text), m_size(size), m_weight(weight), m_role(role), m_maxLines(maxLines)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QFont MomentText::font() const
{
    return designFont(m_size, m_weight);
}

void MomentText::setText(const QString& text)
{
    if (text == m_text) {
        return;
    }
    m_text = text;
    remeasure();
    updateGeometry();
    update();
}

void MomentText::setRole(Role role)
{
    m_role = role;
    update();
}

void MomentText::setSize(double size)
{
    if (size == m_size) {
        return;
    }
    m_size = size;
    remeasure();
    updateGeometry();
    update();
}

void MomentText::setSingleLine(bool single)
{
    m_singleLine = single;
    remeasure();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(!single);
    setSizePolicy(policy);
    updateGeometry();
}

void MomentText::remeasure()
{
    m_heights.fill({});
    m_advance.reset();
}

int MomentText::heightForWidth(int width) const
{
    // A kept height is never 0, so an empty slot never answers.
    for (const auto& [keptWidth, height] : m_heights) {
        if (height > 0 && keptWidth == width)
            return height;
    }
    const int height = measuredHeight(width);
    m_heights[m_nextHeight] = {width, height};
    m_nextHeight = (m_nextHeight + 1) % m_heights.size();
    return height;
}

int MomentText::measuredHeight(int width) const
{
    const QFontMetricsF metrics(font());
    if (m_singleLine || m_text.isEmpty()) {
        return qCeil(metrics.height());
    }
    const QRectF bounds =
        metrics.boundingRect(QRectF(0, 0, std::max(width, 1), 100000), Qt::TextWordWrap | Qt::TextWrapAnywhere, m_text);
    const int lines = std::max(1, qRound(bounds.height() / metrics.lineSpacing()));
    const int shown = m_maxLines > 0 ? std::min(lines, m_maxLines) : lines;
    return qCeil(shown * metrics.lineSpacing());
}

QSize MomentText::sizeHint() const
{
    const QFontMetricsF metrics(font());
    if (!m_advance)
        m_advance = qCeil(metrics.horizontalAdvance(m_text)) + 1;
    const int width = *m_advance;
    if (m_singleLine) {
        return QSize(width, qCeil(metrics.height()));
    }
    const int hinted = std::min(width, 480);
    return QSize(hinted, heightForWidth(hinted));
}

QSize MomentText::minimumSizeHint() const
{
    const QFontMetricsF metrics(font());
    return QSize(m_singleLine ? 24 : qCeil(metrics.height() * 2), qCeil(metrics.height()));
}

void MomentText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(environment().palette.*m_role);
    const QFontMetricsF metrics(font());
    if (m_singleLine) {
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(m_text, Qt::ElideRight, width()));
        return;
    }
    if (m_maxLines <= 0) {
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextWrapAnywhere, m_text);
        return;
    }
    // At most maxLines lines; the last shown line is elided when more text follows.
    QTextLayout layout(m_text, font());
    layout.beginLayout();
    double y = 0;
    int shown = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width());
        if (shown == m_maxLines - 1) {
            const QString rest = m_text.mid(line.textStart());
            painter.drawText(QPointF(0, y + metrics.ascent()), metrics.elidedText(rest, Qt::ElideRight, width()));
            break;
        }
        line.setPosition(QPointF(0, y));
        line.draw(&painter, QPointF());
        y += metrics.lineSpacing();
        ++shown;
    }
    layout.endLayout();
}

// MomentSymbol

MomentSymbol::MomentSymbol(Symbol symbol, double size, MomentText::Role role, QWidget* parent)
    : DesignWidget(parent), m_symbol(symbol), m_size(size), m_role(role)
{
    setFixedSize(qCeil(size), qCeil(size));
}

void MomentSymbol::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    SymbolPainter::paint(painter, rect(), m_symbol, m_size, environment().palette.*m_role);
}

// HomeSignal

const QList<double>& HomeSignal::standardHeights()
{
    static const QList<double> heights{8,  12, 9,  15, 24, 17, 30, 43, 28, 20, 41, 68, 55, 37, 49,
                                       80, 62, 31, 21, 34, 46, 28, 17, 23, 14, 9,  15, 8,  6};
    return heights;
}

double HomeSignal::rowWidth(qsizetype count)
{
    return count <= 0 ? 0 : 2.0 * count + 3 + 5.0 * (count - 1);
}

QList<HomeSignal::Bar> HomeSignal::bars(double width, double height, const QList<double>& heights)
{
    QList<Bar> result;
    if (heights.isEmpty()) {
        return result;
    }
    double x = (width - rowWidth(heights.size())) / 2;
    for (qsizetype i = 0; i < heights.size(); ++i) {
        const bool accent = i == 11 || i == 15 || i == 16;
        const double barWidth = accent ? 3 : 2;
        Bar bar;
        bar.rect = QRectF(x, height / 2 - heights[i] / 2, barWidth, heights[i]);
        bar.accent = accent;
        bar.opacity = accent ? 1.0 : (i % 4 == 0 ? 0.3 : 0.61);
        result.append(bar);
        x += barWidth + 5;
    }
    return result;
}

HomeSignal::HomeSignal(QWidget* parent) : DesignWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString());
}

void HomeSignal::paintEvent(QPaintEvent*)
{
    const AgencyPalette& p = environment().palette;
    const double w = width();
    const double h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    QRadialGradient glow(QPointF(w / 2, h / 2), w / 2);
    glow.setColorAt(0, p.signalGlow);
    glow.setColorAt(1, Qt::transparent);
    painter.setBrush(glow);
    painter.drawEllipse(QRectF(0, 0, w, h));

    if (h > 6 && w > 6) {
        QList<VoiceCardDots::Dot> grid;
        for (double y = 6; y < h; y += 12) {
            for (double x = 6; x < w; x += 12) {
                const double dx = (x - w / 2) / (w / 2);
                const double dy = (y - h / 2) / (h / 2);
                const double u = std::clamp((0.73 - std::sqrt(dx * dx + dy * dy)) / 0.47, 0.0, 1.0);
                if (u > 0.02)
                    grid.append({QPointF(x, y), u});
            }
        }
        paintDots(painter, grid, 0.75, p.signalGrid);
    }

    const QRectF line(0.11 * w, h / 2, 0.78 * w, 1);
    QLinearGradient centre(line.topLeft(), line.topRight());
    centre.setColorAt(0, Qt::transparent);
    centre.setColorAt(0.5, withOpacity(p.signalAccent, 0.36));
    centre.setColorAt(1, Qt::transparent);
    painter.fillRect(line, centre);

    for (const Bar& bar : bars(w, h, standardHeights())) {
        painter.setBrush(bar.accent ? p.signalAccent : withOpacity(p.signalLine, bar.opacity));
        painter.drawPath(continuousRoundedRect(bar.rect, 1.5));
    }
}

// Dots

void paintDots(QPainter& painter, const QList<VoiceCardDots::Dot>& dots, double radius, const QColor& color)
{
    const QTransform transform = painter.deviceTransform();
    painter.save();
    painter.setPen(Qt::NoPen);
    if (transform.type() > QTransform::TxTranslate) {
        for (const VoiceCardDots::Dot& dot : dots) {
            painter.setBrush(withOpacity(color, dot.opacity));
            painter.drawEllipse(dot.centre, radius, radius);
        }
        painter.restore();
        return;
    }
    // The tile holds the dot at full opacity with its centre `origin` pixels in, plus the centre's fraction.
    const int origin = int(std::ceil(radius)) + 1;
    const int side = 2 * origin + 1;
    QHash<QPoint, QImage> tiles;
    const qreal opacity = painter.opacity();
    painter.resetTransform();
    for (const VoiceCardDots::Dot& dot : dots) {
        const QPointF centre = transform.map(dot.centre);
        const QPoint pixel(int(std::floor(centre.x())), int(std::floor(centre.y())));
        const QPointF fraction = centre - QPointF(pixel);
        const QPoint key(qRound(fraction.x() * 64), qRound(fraction.y() * 64));
        auto tile = tiles.find(key);
        if (tile == tiles.end()) {
            QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter tilePainter(&image);
            tilePainter.setRenderHints(painter.renderHints());
            tilePainter.setPen(Qt::NoPen);
            tilePainter.setBrush(color);
            tilePainter.drawEllipse(QPointF(origin, origin) + QPointF(key) / 64, radius, radius);
            tile = tiles.insert(key, image);
        }
        painter.setOpacity(opacity * dot.opacity);
        painter.drawImage(pixel - QPoint(origin, origin), *tile);
    }
    painter.restore();
}

// VoiceCardDots

QList<VoiceCardDots::Dot> VoiceCardDots::dots(double width, double height)
{
    QList<Dot> result;
    if (height <= 5 || width <= 5) {
        return result;
    }
    for (double y = 5; y < height; y += 11) {
        for (double x = 5; x < width; x += 11) {
            const double a0 = ((x / width + (1 - y / height)) * 0.5 - 0.18) / 0.82;
            if (a0 < 0) {
                continue;
            }
            const double a = 0.13 * a0;
            if (a > 0.01) {
                result.append({QPointF(x, y), a});
            }
        }
    }
    return result;
}

QRectF VoiceCardDots::glow(double width, double height)
{
    return QRectF(0.55 * width, -0.35 * height, 0.7 * width, 0.9 * height);
}

void VoiceCardDots::paint(QPainter& painter, const QRectF& rect, const AgencyPalette& palette)
{
    painter.save();
    painter.translate(rect.topLeft());
    painter.setPen(Qt::NoPen);
    paintDots(painter, dots(rect.width(), rect.height()), 0.6, Qt::white);
    painter.setBrush(withOpacity(palette.brand, 0.08));
    painter.drawEllipse(glow(rect.width(), rect.height()));
    painter.restore();
}

// MomentToolbar

MomentToolbar::MomentToolbar(MomentSession& session, bool compact, QWidget* parent)
    : DesignWidget(parent), m_session(session), m_compact(compact)
{
    new QHBoxLayout(this);
    m_paste = new StyledButton(QStringLiteral("粘贴"), ButtonStyle::agencySecondary, this);
    m_paste->setSymbol(Symbol("doc.on.clipboard"));
    m_paste->setAccessibleName(QStringLiteral("粘贴剪贴板内容"));
    connect(m_paste, &QAbstractButton::clicked, this, [this] { m_session.pasteFromClipboard(); });
    rebuild();
    connect(&m_session, &MomentSession::changed, this, [this] {
        if (m_modes != nullptr) {
            m_modes->setSelection(static_cast<int>(m_session.mode()));
        }
    });
}

void MomentToolbar::setCompact(bool compact)
{
    if (compact == m_compact) {
        return;
    }
    m_compact = compact;
    rebuild();
}

void MomentToolbar::rebuild()
{
    auto* row = static_cast<QHBoxLayout*>(layout());
    while (QLayoutItem* item = row->takeAt(0)) {
        if (item->widget() != nullptr && item->widget() != m_paste) {
            item->widget()->deleteLater();
        }
        delete item;
    }
    const int edge = m_compact ? 13 : 17;
    row->setContentsMargins(edge, 13, edge, 13);
    row->setSpacing(m_compact ? 8 : 12);
    QList<AgencySegmented::Item> items{
        {QStringLiteral("回复消息"),
         m_compact ? std::nullopt : std::optional<Symbol>(Symbol("arrowshape.turn.up.left"))},
        {QStringLiteral("调整表达"), m_compact ? std::nullopt : std::optional<Symbol>(Symbol("pencil"))},
        {QStringLiteral("看清事情"), m_compact ? std::nullopt : std::optional<Symbol>(Symbol("eye"))},
    };
    m_modes = new AgencySegmented(items, static_cast<int>(m_session.mode()), m_compact, this);
    connect(m_modes, &AgencySegmented::activated, this,
            [this](int index) { m_session.setMode(allCases<MomentMode>()[static_cast<size_t>(index)]); });
    row->addWidget(m_modes);
    row->addStretch(1);
    row->addSpacing(8);
    row->addWidget(m_paste);
    auto* keycap = new AgencyKbd(QStringLiteral("Ctrl V"), true, this);
    keycap->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(keycap);
}

void MomentToolbar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRectF(0, height() - kRuleWidth, width(), kRuleWidth), environment().palette.stroke);
}

// MomentFooter

QString MomentFooter::submitText(MomentMode mode)
{
    switch (mode) {
    case MomentMode::reply:
        return QStringLiteral("写一条回复");
    case MomentMode::rewrite:
        return QStringLiteral("调整这段表达");
    case MomentMode::see:
        return QStringLiteral("看清这件事");
    }
    return {};
}

MomentFooter::MomentFooter(MomentSession& session, bool compact, QWidget* parent)
    : DesignWidget(parent), m_session(session), m_compact(compact)
{
    auto* row = new QHBoxLayout(this);
    row->setSpacing(12);
    auto* lock = new QWidget(this);
    auto* lockRow = new QHBoxLayout(lock);
    lockRow->setContentsMargins(0, 0, 0, 0);
    lockRow->setSpacing(6);
    auto* note =
        new MomentText(QStringLiteral("由你发送或保存"), 12, FontWeight::regular, &AgencyPalette::soft, 1, lock);
    note->setSingleLine(true);
    lockRow->addWidget(note);
    row->addWidget(lock);
    row->addStretch(1);
    auto* keycap = new AgencyKbd(QStringLiteral("Ctrl ↵"), true, this);
    row->addWidget(keycap);
    m_submit = new StyledButton(submitText(session.mode()), ButtonStyle::agencyPrimary, this);
    m_submit->setSymbol(Symbol("arrow.right"));
    connect(m_submit, &QAbstractButton::clicked, this, [this] { m_session.submit(); });
    row->addWidget(m_submit);
    setCompact(compact);
    sync();
    connect(&m_session, &MomentSession::changed, this, &MomentFooter::sync);
}

void MomentFooter::setCompact(bool compact)
{
    m_compact = compact;
    const int edge = compact ? 13 : 17;
    layout()->setContentsMargins(edge + 20, 13, edge, 13);
}

void MomentFooter::sync()
{
    const QString text = submitText(m_session.mode());
    if (m_submit->text() != text) {
        m_submit->setText(text);
        m_submit->setAccessibleName(text);
        m_submit->updateGeometry();
    }
}

void MomentFooter::paintEvent(QPaintEvent*)
{
    const AgencyPalette& p = environment().palette;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(0, 0, width(), kRuleWidth), p.stroke);
    const int edge = m_compact ? 13 : 17;
    SymbolPainter::paint(painter, QRectF(edge, (height() - 14) / 2.0, 14, 14), Symbol("lock"), 13, p.soft);
}

} // namespace wexora
