#pragma once

#include "design/DesignWidget.h"
#include "stores/StatsStore.h"

class QPainter;

namespace wexora {

struct AgencyPalette;

// The day's report card: header with the date, the hero total, four statistic tiles and the title of the day.
// Drawn by one painter routine, so the window and the saved image show the same card.
class ReportCard final : public DesignWidget {
    Q_OBJECT

public:
    static constexpr double kSpacing = 14;

    explicit ReportCard(QWidget* parent = nullptr);

    const StatsStore::Day& day() const { return m_day; }
    void setDay(const StatsStore::Day& day);
    bool anonymized() const { return m_anonymized; }
    void setAnonymized(bool anonymized);

    // The height the card needs at a width.
    static double height(double width, const StatsStore::Day& day, bool anonymized);
    // Draws the card into `rect` (its height from height()).
    static void paint(QPainter& painter, const QRectF& rect, const StatsStore::Day& day, bool anonymized,
                      const AgencyPalette& palette);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StatsStore::Day m_day;
    bool m_anonymized = false;
};

} // namespace wexora
