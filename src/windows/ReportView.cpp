#include "windows/ReportView.h"

#include "design/DesignScope.h"
#include "design/StyledButton.h"
#include "pet/WexoraPetMenu.h"
#include "stores/ShieldStore.h"
#include "stores/StatsStore.h"
#include "windows/ReportCard.h"
#include "windows/ReportFigures.h"
#include "windows/ReportImage.h"
#include "workspace/AgencyLabel.h"

#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtCore/QStandardPaths>
#include <QtGui/QPainter>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace wexora {

namespace {

// The modal save dialog, PNG only, without a nested event loop.
void reportChooseLocation(QWidget* parent, const QString& suggested, std::function<void(const QString&)> chosen)
{
    auto* dialog = new QFileDialog(parent, QStringLiteral("存成图片"), suggested, QStringLiteral("PNG (*.png)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("png"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen = std::move(chosen)](const QString& path) {
        if (!path.isEmpty() && chosen)
            chosen(path);
    });
    dialog->open();
}

} // namespace

ReportView::ReportView(StatsStore& stats, ShieldStore& store, ChooseLocation choose, QWidget* parent)
    : DesignWidget(parent), m_stats(stats), m_store(store), m_choose(std::move(choose))
{
    if (!m_choose) {
        m_choose = [this](const QString& suggested, std::function<void(const QString&)> chosen) {
            reportChooseLocation(this, suggested, std::move(chosen));
        };
    }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    m_card = new ReportCard(body);
    column->addWidget(m_card);

    auto* row = new QHBoxLayout;
    m_anonymize = new WexoraSwitchToggle(QString(), body);
    connect(m_anonymize, &QAbstractButton::toggled, this, [this](bool on) {
        if (m_store.settings().shareAnonymized != on)
            m_store.updateSettings([on](ShieldSettings& settings) { settings.shareAnonymized = on; });
    });
    row->addWidget(m_anonymize);
    row->addStretch(1);
    m_save = new StyledButton(report::kSaveButton, ButtonStyle::skinPrimary, body);
    connect(m_save, &QAbstractButton::clicked, this, &ReportView::saveImage);
    row->addWidget(m_save);
    column->addLayout(row);

    m_message = new AgencyLabel(QString(), 12, FontWeight::regular, AgencyLabel::Tone::muted, body);
    m_message->setWrapping(true);
    m_message->hide();
    column->addWidget(m_message);
    column->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll);

    connect(&m_stats, &StatsStore::daysChanged, this, &ReportView::refresh);
    connect(&m_store, &ShieldStore::settingsChanged, this, &ReportView::refresh);
    refresh();
}

QString ReportView::anonymizeLabel() const
{
    return m_anonymize->text();
}

void ReportView::refresh()
{
    // On screen the chat's name is always shown; only saved images hide it.
    m_card->setDay(m_stats.today());
    const bool anonymized = m_store.settings().shareAnonymized;
    {
        const QSignalBlocker block(m_anonymize);
        m_anonymize->setChecked(anonymized);
    }
    const QString label = anonymized ? report::kAnonymizedOn : report::kAnonymizedOff;
    m_anonymize->setText(label);
    m_anonymize->setAccessibleName(label);
    m_anonymize->updateGeometry();
    m_anonymize->update();
}

void ReportView::saveImage()
{
    const StatsStore::Day day = m_stats.today();
    const bool anonymized = m_store.settings().shareAnonymized;
    const std::optional<QByteArray> png =
        report::encodePng(report::renderImage(day, anonymized, environment().palette));
    if (!png)
        return;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    QPointer<ReportView> self(this);
    m_choose(QDir(folder).filePath(report::imageFileName()), [self, bytes = *png](const QString& path) {
        if (!self || path.isEmpty())
            return;
        self->m_savedMessage = report::writeImage(bytes, path);
        self->m_message->setText(*self->m_savedMessage);
        self->m_message->show();
    });
}

void ReportView::showEvent(QShowEvent* event)
{
    refresh();
    DesignWidget::showEvent(event);
}

void ReportView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), environment().palette.canvas);
}

} // namespace wexora
