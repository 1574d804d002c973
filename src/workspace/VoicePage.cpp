#include "workspace/VoicePage.h"

#include "design/AgencyCard.h"
#include "design/AgencyEditor.h"
#include "design/AgencySegmented.h"
#include "design/AgencySwitch.h"
#include "design/AgencyTextField.h"
#include "design/DesignScope.h"
#include "design/DesignWidget.h"
#include "design/StyledButton.h"
#include "design/SymbolPainter.h"
#include "workspace/AgencyController.h"
#include "workspace/AgencyPageParts.h"
#include "workspace/AgencyStore.h"
#include "workspace/WorkspaceExport.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace wexora {

namespace {

constexpr AgencyAppearance kVoiceAppearances[] = {AgencyAppearance::system, AgencyAppearance::light,
                                                  AgencyAppearance::dark};

// The boundary row's remove button: "xmark" in a small hit area.
class VoiceRemoveButton final : public QAbstractButton {
public:
    explicit VoiceRemoveButton(QWidget* parent) : QAbstractButton(parent)
    {
        setAccessibleName(QStringLiteral("删除边界"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(22, 22);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        SymbolPainter::paint(painter, QRectF(rect()), Symbol("xmark"), 10,
                             DesignScope::environmentOf(this).palette.soft);
    }
};

// "手动保存": a badge on the inset colour.
class VoiceBadge final : public DesignWidget {
public:
    explicit VoiceBadge(QWidget* parent) : DesignWidget(parent)
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 4, 8, 4);
        layout->addWidget(
            new AgencyLabel(QStringLiteral("手动保存"), 11, FontWeight::regular, AgencyLabel::Tone::muted, this));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(path, environment().palette.inset);
    }
};

// A setting row: title over note, the trailing control, a hairline above.
class VoiceSettingRow final : public DesignWidget {
public:
    VoiceSettingRow(const QString& title, const QString& note, QWidget* trailing, QWidget* parent)
        : DesignWidget(parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 12 + 1 + 10, 0, 10);
        row->setSpacing(12);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(new AgencyLabel(title, 13, FontWeight::semibold, AgencyLabel::Tone::ink, this));
        texts->addWidget(new AgencyLabel(note, 12, FontWeight::regular, AgencyLabel::Tone::soft, this));
        row->addLayout(texts, 1);
        trailing->setParent(this);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
        setMinimumHeight(12 + 51);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(QRectF(0, 12, width(), 1), environment().palette.stroke);
    }
};

} // namespace

VoicePage::VoicePage(AgencyController& controller, QWidget* parent) : QScrollArea(parent), m_controller(controller)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    auto* body = new AgencyPageCanvas;
    const auto [columnWidget, column] = agencyPageColumn(body, 840);
    column->addWidget(new AgencyPageHeading(Symbol("waveform"), QStringLiteral("我的方式"),
                                            QStringLiteral("写下你喜欢的表达方式，也可以按每次情境调整。"),
                                            columnWidget));

    // The preference.
    auto* preference = new AgencyCard(22, QColor(Qt::transparent), columnWidget);
    QVBoxLayout* card = preference->contentLayout();
    card->setSpacing(10);
    card->addWidget(agencyPanelTitle(QStringLiteral("表达偏好"), preference));
    card->addWidget(agencyFieldLabel(QStringLiteral("你希望怎样表达"), preference));
    m_style = new AgencyEditor(QStringLiteral("例如：我喜欢直接、清楚。请保留我的边界。"), 105,
                               AgencyEditor::Style::textarea, preference);
    m_style->setText(m_controller.agency().voice().style);
    connect(m_style, &AgencyEditor::textChanged, this, [this](const QString& text) {
        VoicePreference voice = m_controller.agency().voice();
        if (voice.style == text)
            return;
        voice.style = text;
        m_controller.agency().setVoice(voice);
    });
    card->addWidget(m_style);
    m_boundaryBlock = new QWidget(preference);
    m_boundaryRows = new QVBoxLayout(m_boundaryBlock);
    m_boundaryRows->setContentsMargins(0, 0, 0, 0);
    m_boundaryRows->setSpacing(6);
    card->addWidget(m_boundaryBlock);
    auto* addRow = new QHBoxLayout;
    addRow->setSpacing(8);
    m_boundaryField = new AgencyTextField(QStringLiteral("补充一条边界，例如：不替别人兜底"), preference);
    connect(m_boundaryField, &AgencyTextField::submitted, this, &VoicePage::addBoundary);
    connect(m_boundaryField, &AgencyTextField::textChanged, this, &VoicePage::refreshAddButton);
    addRow->addWidget(m_boundaryField, 1);
    m_add = new StyledButton(QStringLiteral("添加"), ButtonStyle::agencySecondary, preference);
    connect(m_add, &QAbstractButton::clicked, this, &VoicePage::addBoundary);
    addRow->addWidget(m_add);
    card->addLayout(addRow);
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 6, 0, 0);
    actions->setSpacing(10);
    m_confirm = new StyledButton(QStringLiteral("保存偏好"), ButtonStyle::agencyPrimary, preference);
    m_confirm->setSymbol(Symbol("checkmark"));
    m_confirm->setAccessibleName(QStringLiteral("保存偏好"));
    connect(m_confirm, &QAbstractButton::clicked, this, &VoicePage::confirm);
    actions->addWidget(m_confirm);
    m_reset = new StyledButton(QStringLiteral("清除偏好"), ButtonStyle::agencySecondary, preference);
    connect(m_reset, &QAbstractButton::clicked, this, [this] { m_controller.agency().resetVoice(); });
    actions->addWidget(m_reset);
    actions->addStretch(1);
    m_status = new AgencyLabel(QString(), 12, FontWeight::regular, AgencyLabel::Tone::soft, preference);
    actions->addWidget(m_status);
    card->addLayout(actions);
    column->addWidget(preference);

    // Content and permissions.
    auto* content = new AgencyCard(22, QColor(Qt::transparent), columnWidget);
    QVBoxLayout* contentColumn = content->contentLayout();
    contentColumn->setSpacing(0);
    contentColumn->addWidget(agencyPanelTitle(QStringLiteral("内容与权限"), content));
    auto* toggle = new AgencySwitch(nullptr);
    toggle->setAccessibleName(QStringLiteral("在此刻使用表达偏好"));
    connect(toggle, &QAbstractButton::toggled, this, [this](bool on) {
        VoicePreference voice = m_controller.agency().voice();
        if (voice.enabled == on)
            return;
        voice.enabled = on;
        m_controller.agency().setVoice(voice);
    });
    m_switch = toggle;
    contentColumn->addWidget(new VoiceSettingRow(
        QStringLiteral("在此刻使用表达偏好"), QStringLiteral("每次的意愿优先，偏好可以随时停用。"), toggle, content));
    contentColumn->addWidget(new VoiceSettingRow(QStringLiteral("临时内容"),
                                                 QStringLiteral("只有你主动保存的想法和草稿才会留下。"),
                                                 new VoiceBadge(nullptr), content));
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 16, 0, 0);
    buttons->setSpacing(10);
    auto* exportButton = new StyledButton(QStringLiteral("导出数据"), ButtonStyle::agencySecondary, content);
    exportButton->setSymbol(Symbol("arrow.down.to.line"));
    connect(exportButton, &QAbstractButton::clicked, this, &VoicePage::exportContent);
    buttons->addWidget(exportButton);
    auto* clear = new StyledButton(QStringLiteral("清空我的内容"), ButtonStyle::agencyGhost, content);
    clear->setSymbol(Symbol("trash"));
    clear->setDanger(true);
    clear->setObjectName(QStringLiteral("voice-clear"));
    connect(clear, &QAbstractButton::clicked, this, &VoicePage::askToClear);
    buttons->addWidget(clear);
    buttons->addStretch(1);
    contentColumn->addLayout(buttons);
    column->addWidget(content);

    // Appearance.
    auto* appearance = new AgencyCard(22, QColor(Qt::transparent), columnWidget);
    appearance->contentLayout()->setSpacing(12);
    appearance->contentLayout()->addWidget(agencyPanelTitle(QStringLiteral("外观"), appearance));
    m_appearance = new AgencySegmented({{QStringLiteral("跟随系统"), std::nullopt},
                                        {QStringLiteral("浅色"), std::nullopt},
                                        {QStringLiteral("深色"), std::nullopt}},
                                       -1, false, appearance);
    connect(m_appearance, &AgencySegmented::activated, this,
            [this](int index) { m_controller.agency().setAppearance(kVoiceAppearances[index]); });
    auto* pickerRow = new QHBoxLayout;
    pickerRow->addWidget(m_appearance);
    pickerRow->addStretch(1);
    appearance->contentLayout()->addLayout(pickerRow);
    column->addWidget(appearance);
    column->addStretch(1);
    setWidget(body);

    AgencyStore& agency = m_controller.agency();
    connect(&agency, &AgencyStore::voiceChanged, this, &VoicePage::refresh);
    connect(&agency, &AgencyAppearanceSource::appearanceChanged, this, &VoicePage::refresh);
    refresh();
    refreshAddButton();
}

void VoicePage::addBoundary()
{
    const QString boundary = m_boundaryField->text().trimmed();
    if (boundary.isEmpty())
        return;
    VoicePreference voice = m_controller.agency().voice();
    voice.boundaries.append(boundary);
    m_controller.agency().setVoice(voice);
    m_boundaryField->setText(QString());
}

void VoicePage::removeBoundary(int position)
{
    VoicePreference voice = m_controller.agency().voice();
    if (position < 0 || position >= voice.boundaries.size())
        return;
    voice.boundaries.removeAt(position);
    m_controller.agency().setVoice(voice);
}

void VoicePage::confirm()
{
    m_controller.agency().confirmVoice();
    m_controller.showToast(QStringLiteral("已保存你确认的表达偏好"));
}

void VoicePage::exportContent()
{
    if (!m_controller.agency().exportData())
        return;
    QPointer self(this);
    chooseExportLocation(this, QStringLiteral("导出数据"), workspace_export::kFileName, [self](const QString& path) {
        if (self)
            self->m_controller.exportContent(path);
    });
}

void VoicePage::askToClear()
{
    if (m_clearAlert)
        return;
    auto* alert = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("清空本机内容？"),
                                  QStringLiteral("会删除所有主动保存的草稿、想法和表达偏好。无法恢复。"),
                                  QMessageBox::NoButton, this);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* clear = alert->addButton(QStringLiteral("清空"), QMessageBox::DestructiveRole);
    QPushButton* cancel = alert->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    alert->setDefaultButton(cancel);
    connect(alert, &QDialog::finished, this, [this, alert, clear] {
        if (alert->clickedButton() == clear)
            m_controller.agency().deleteAllContent();
    });
    m_clearAlert = alert;
    alert->open();
}

QMessageBox* VoicePage::clearAlert() const
{
    return m_clearAlert;
}

QString VoicePage::statusText() const
{
    return m_status->isHidden() ? QString() : m_status->text();
}

QStringList VoicePage::boundaryRows() const
{
    QStringList texts;
    for (int i = 0; i < m_boundaryRows->count(); ++i) {
        if (QWidget* row = m_boundaryRows->itemAt(i)->widget(); row && row->property("boundary").isValid())
            texts.append(row->property("boundary").toString());
    }
    return texts;
}

void VoicePage::refreshAddButton()
{
    m_add->setEnabled(!m_boundaryField->text().trimmed().isEmpty());
}

void VoicePage::refresh()
{
    const AgencyStore& agency = m_controller.agency();
    const VoicePreference& voice = agency.voice();
    if (m_style->text() != voice.style)
        m_style->setText(voice.style);
    m_confirm->setEnabled(!voice.style.isEmpty() || !voice.boundaries.isEmpty());
    const bool inUse = voice.enabled && voice.confirmed && (!voice.style.isEmpty() || !voice.boundaries.isEmpty());
    if (inUse) {
        m_status->setText(QStringLiteral("已参与生成"));
        m_status->setSymbol(Symbol("checkmark.circle.fill"));
    } else {
        m_status->setText(QStringLiteral("已确认，未启用"));
        m_status->setSymbol(std::nullopt);
    }
    m_status->setHidden(!inUse && !voice.confirmed);
    m_status->setTone(inUse ? AgencyLabel::Tone::success : AgencyLabel::Tone::soft);
    {
        const QSignalBlocker block(m_switch);
        m_switch->setChecked(voice.enabled);
    }
    m_switch->update();

    // Later: a row's own button may be what changed the list.
    while (QLayoutItem* item = m_boundaryRows->takeAt(0)) {
        if (QWidget* row = item->widget()) {
            row->hide();
            row->deleteLater();
        }
        delete item;
    }
    m_boundaryBlock->setHidden(voice.boundaries.isEmpty());
    if (!voice.boundaries.isEmpty())
        m_boundaryRows->addWidget(agencyFieldLabel(QStringLiteral("边界清单"), m_boundaryBlock));
    for (int position = 0; position < voice.boundaries.size(); ++position) {
        auto* row = new QWidget(m_boundaryBlock);
        row->setProperty("boundary", voice.boundaries.at(position));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* text =
            new AgencyLabel(voice.boundaries.at(position), 14, FontWeight::regular, AgencyLabel::Tone::ink, row);
        text->setSymbol(Symbol("minus.circle"));
        line->addWidget(text, 1);
        auto* remove = new VoiceRemoveButton(row);
        connect(remove, &QAbstractButton::clicked, this, [this, position] { removeBoundary(position); });
        line->addWidget(remove);
        m_boundaryRows->addWidget(row);
    }

    const auto selected = std::find(std::begin(kVoiceAppearances), std::end(kVoiceAppearances), agency.appearance());
    m_appearance->setSelection(static_cast<int>(selected - std::begin(kVoiceAppearances)));
}

} // namespace wexora
