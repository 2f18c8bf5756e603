/*
 * Charts daily totals for a date range and supplies the export text and file name for the same
 * data. A changed control, or showPeriod() after it has set them all, leads to reload(), which
 * reads the controls, fills m_series and m_compared and ends in draw(). Drawing and exporting then
 * work from those stored series without reading the archive again. draw() and fileStem() take the
 * first and last day of m_series, so reload() has to run before either of them.
 */
#include "period_view.h"

#include "chart_style.h"
#include "reports/report_csv.h"
#include "unit_choice.h"

#include <QBarSet>
#include <QCategoryAxis>
#include <QEvent>
#include <QGridLayout>
#include <QLineSeries>
#include <QStackedBarSeries>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

namespace valdex {
namespace {

// Bars are centred on whole numbers, so the slot of day i runs from i - 0.5 to i + 0.5.
constexpr double kHalf = 0.5;
// Up to this many days the axis names every Monday, beyond it the first of every month.
constexpr int kWeeklyLabelDays = 120;

// Labels sit at the day's index, the same x the bars and lines use. A QCategoryAxis needs unique
// labels: month and day are enough within 120 days ("05-06"), while the longer form keeps the year
// ("2024-05") so that a month met again a year later stays distinct.
QCategoryAxis* DateAxis(const PeriodSeries& series) {
    auto* axis = new QCategoryAxis;
    // Half a slot is added at each end so the outer bars are not cut: 28 days give -0.5 to 27.5.
    axis->setRange(-kHalf, static_cast<qreal>(series.days.size()) - kHalf);
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    const bool weekly = series.days.size() <= kWeeklyLabelDays;
    for (std::size_t i = 0; i < series.days.size(); ++i) {
        const DayBar& day = series.days[i];
        if (weekly && day.weekday == 0)
            axis->append(QString::fromStdString(day.date.substr(5)), static_cast<qreal>(i));
        if (!weekly && day.date.substr(8) == "01")
            axis->append(QString::fromStdString(day.date.substr(0, 7)), static_cast<qreal>(i));
    }
    return axis;
}

// One set per weekday, so the chart gives each its own colour and legend entry, and one for the
// partial days, hatched; a date's bar is in one set and the other sets hold 0 there.
QStackedBarSeries* WeekdayBars(const PeriodSeries& series) {
    auto* bars = new QStackedBarSeries;
    for (int weekday = 0; weekday < 7; ++weekday) {
        auto* set = new QBarSet(QString::fromLatin1(WeekdayName(weekday)));
        set->setColor(WeekdayColor(weekday));
        set->setBorderColor(WeekdayColor(weekday));
        // Each set gets a value for every date, so that index i means the same date in all of
        // them. As at most one value per date is not 0, the stack is as high as that day's count.
        for (const DayBar& day : series.days)
            set->append(day.weekday == weekday && !day.partial ? static_cast<qreal>(day.count) : 0);
        bars->append(set);
    }
    auto* partial = new QBarSet(QStringLiteral("Partial day"));
    partial->setBrush(QBrush(PartialColor(), Qt::BDiagPattern));
    partial->setBorderColor(PartialColor());
    for (const DayBar& day : series.days)
        partial->append(day.partial ? static_cast<qreal>(day.count) : 0);
    bars->append(partial);
    bars->setBarWidth(0.85);
    return bars;
}

// Each week's average as a level line across the week's dates within the period.
QLineSeries* WeekAverageLine(const PeriodSeries& series, const QColor& color) {
    auto* line = new QLineSeries;
    line->setName(QStringLiteral("Weekly average"));
    line->setPen(QPen(color, 2));
    const std::string& first = series.days.front().date;
    const int last = static_cast<int>(series.days.size()) - 1;
    // The offset is negative for a week that began before the period. With a first day two days
    // after weekStart it is -2, so start is clamped to 0 and end is -2 + 6 = 4, giving a line from
    // -0.5 to 4.5. The next week starts at 5 - 0.5 = 4.5, so the levels join in a vertical step.
    for (const WeekAverage& week : series.weeks) {
        const int start = std::max(0, DaysBetween(first, week.weekStart).value_or(0));
        const int end = std::min(last, DaysBetween(first, week.weekStart).value_or(0) + 6);
        line->append(start - kHalf, week.average);
        line->append(end + kHalf, week.average);
    }
    return line;
}

QLineSeries* ComparedLine(const PeriodSeries& compared, Comparison comparison,
                          const QColor& color) {
    auto* line = new QLineSeries;
    line->setName(comparison == Comparison::LastYear ? QStringLiteral("Last year")
                                                     : QStringLiteral("Last week"));
    line->setPen(QPen(color, 2, Qt::DashLine));
    line->setPointsVisible(true);
    // Points are placed by position, so day i of the compared range lies over bar i whatever its
    // date. A day that is not archived gets no point, and the line runs straight on to the next
    // one instead of dropping to 0.
    for (std::size_t i = 0; i < compared.days.size(); ++i) {
        if (compared.days[i].archived)
            line->append(static_cast<qreal>(i), static_cast<qreal>(compared.days[i].count));
    }
    return line;
}

// Starts from 0, so a series without days gives 0.
long long Highest(const PeriodSeries& series) {
    long long highest = 0;
    for (const DayBar& day : series.days)
        highest = std::max(highest, day.count);
    return highest;
}

// Partial days count in full here, although the chart sets them apart.
long long Total(const PeriodSeries& series) {
    long long total = 0;
    for (const DayBar& day : series.days)
        total += day.count;
    return total;
}

} // namespace

PeriodView::PeriodView(const ReportContext& context, QWidget* parent)
    : ReportView(parent), m_context(context), m_from(new QDateEdit(this)),
      m_to(new QDateEdit(this)), m_unit(new QComboBox(this)), m_comparison(new QComboBox(this)),
      m_problem(new QLabel(this)), m_view(new QChartView(this)) {
    m_from->setObjectName(QStringLiteral("periodFrom"));
    m_to->setObjectName(QStringLiteral("periodTo"));
    m_unit->setObjectName(QStringLiteral("periodUnit"));
    m_comparison->setObjectName(QStringLiteral("periodComparison"));
    for (QDateEdit* edit : {m_from, m_to}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    FillUnitChoices(*m_unit);
    m_comparison->addItem(QStringLiteral("No comparison"), static_cast<int>(Comparison::None));
    m_comparison->addItem(QStringLiteral("Last week"), static_cast<int>(Comparison::LastWeek));
    m_comparison->addItem(QStringLiteral("Last year"), static_cast<int>(Comparison::LastYear));
    m_problem->setWordWrap(true);
    m_problem->hide();
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setFocusPolicy(Qt::NoFocus);

    // Two rows of two, so that the window fits a small screen at twice the scale.
    auto* controls = new QGridLayout;
    const auto addLabelled = [this, controls](const QString& text, QWidget* field, int row,
                                              int column) {
        auto* label = new QLabel(text, this);
        label->setBuddy(field);
        controls->addWidget(label, row, column);
        controls->addWidget(field, row, column + 1);
    };
    addLabelled(QStringLiteral("&From:"), m_from, 0, 0);
    addLabelled(QStringLiteral("&To:"), m_to, 1, 0);
    addLabelled(QStringLiteral("D&oors:"), m_unit, 0, 2);
    addLabelled(QStringLiteral("&Compare with:"), m_comparison, 1, 2);
    controls->setColumnStretch(4, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(m_problem);
    layout->addWidget(m_view, 1);

    const QDate today =
        DateOf(m_context.today).isValid() ? DateOf(m_context.today) : QDate::currentDate();
    // Both ends are included, so 27 days back makes a period of 28 days, four whole weeks.
    m_from->setDate(today.addDays(-27));
    m_to->setDate(today);
    // Connected after the first dates and choices are set, so construction does not read the
    // archive; the first reload() comes from outside.
    for (QDateEdit* edit : {m_from, m_to})
        connect(edit, &QDateEdit::dateChanged, this, &PeriodView::reload);
    for (QComboBox* box : {m_unit, m_comparison})
        connect(box, &QComboBox::currentIndexChanged, this, &PeriodView::reload);
}

void PeriodView::showPeriod(const std::string& fromDate, const std::string& toDate, char unit,
                            Comparison comparison) {
    // Without the blockers each setter would trigger its own reload, some with a new start and an
    // old end. They stay in force until the function returns, and the single reload() below reads
    // the finished settings. A date that does not parse leaves its field as it was.
    const QSignalBlocker fromBlocker(m_from);
    const QSignalBlocker toBlocker(m_to);
    const QSignalBlocker unitBlocker(m_unit);
    const QSignalBlocker comparisonBlocker(m_comparison);
    if (DateOf(fromDate).isValid())
        m_from->setDate(DateOf(fromDate));
    if (DateOf(toDate).isValid())
        m_to->setDate(DateOf(toDate));
    ChooseUnit(*m_unit, unit);
    m_comparison->setCurrentIndex(m_comparison->findData(static_cast<int>(comparison)));
    reload();
}

Comparison PeriodView::comparison() const {
    return static_cast<Comparison>(m_comparison->currentData().toInt());
}

// Uses m_shownUnit, so reload() sets that first. With no archive or a failed read the series is
// still built, from whatever totals holds. A problem already noted is kept, so the earliest
// message is the one shown.
PeriodSeries PeriodView::readPeriod(const std::string& from, const std::string& to,
                                    QString& problem) const {
    std::vector<DailyTotal> totals;
    if (m_context.archive) {
        const ArchiveResult read = m_context.archive->readDailyTotals(
            HourFilter{from, to, m_shownUnit}, storeHours(), totals);
        if (!read.ok && problem.isEmpty())
            problem = QString::fromStdString(read.reason);
    }
    return DailyBars(totals, from, to, storeHours());
}

StoreHours PeriodView::storeHours() const {
    return {m_context.storeHourStart, m_context.storeHourEnd};
}

void PeriodView::reload() {
    const std::string from = IsoDate(m_from->date());
    const std::string to = IsoDate(m_to->date());
    m_shownUnit = ChosenUnit(*m_unit);
    QString problem = QString::fromStdString(m_context.archiveProblem);
    // Counts both ends: equal dates give 0 + 1 = 1. A difference that cannot be worked out gives
    // -1 + 1 = 0 and is refused, as is an end before the start.
    const int length = DaysBetween(from, to).value_or(-1) + 1;
    if (length < 1 || length > kMaxShownDays) {
        problem = QStringLiteral("Choose a period of 1 to %1 days.").arg(kMaxShownDays);
        // A refused period becomes a series for the start date alone, without totals, because
        // draw() and fileStem() need a first and a last day.
        m_series = DailyBars({}, from, from, storeHours());
        m_compared = {};
    } else {
        m_series = readPeriod(from, to, problem);
        // A shift of 0 means no comparison. Otherwise both ends move by the same number of days,
        // which keeps the compared range as long as the shown one and lets the two be matched by
        // index.
        const int shift = ComparisonShift(comparison());
        m_compared = shift == 0 ? PeriodSeries{}
                                : readPeriod(ShiftDate(from, shift), ShiftDate(to, shift), problem);
    }
    m_problem->setText(problem);
    m_problem->setVisible(!problem.isEmpty());
    draw();
}

void PeriodView::draw() {
    auto* chart = new QChart;
    ApplyChartTheme(*chart, palette());
    chart->setTitle(
        QStringLiteral("%1 to %2, %3: %4 in all")
            .arg(QString::fromStdString(m_series.days.front().date),
                 QString::fromStdString(m_series.days.back().date),
                 m_shownUnit == 0
                     ? QStringLiteral("all doors")
                     : QStringLiteral("door unit %1").arg(QChar::fromLatin1(m_shownUnit)),
                 QLocale().toString(Total(m_series))));
    chart->addSeries(WeekdayBars(m_series));
    chart->addSeries(WeekAverageLine(m_series, AverageColor(palette())));
    // The count axis is scaled to the higher of the two series, so a busier compared period still
    // fits in the chart.
    long long highest = Highest(m_series);
    if (!m_compared.days.empty()) {
        chart->addSeries(ComparedLine(m_compared, comparison(), ComparedColor(palette())));
        highest = std::max(highest, Highest(m_compared));
    }
    ShowChart(*m_view, chart, DateAxis(m_series), CountAxis(highest));
}

std::string PeriodView::csv() const {
    return PeriodCsv(m_shownUnit, m_series, m_compared.days.empty() ? nullptr : &m_compared);
}

// Named after the loaded series rather than the date fields, for instance
// "period-2024-05-06-to-2024-06-02-all", so the name agrees with the exported data even after a
// refused period.
QString PeriodView::fileStem() const {
    return QStringLiteral("period-%1-to-%2-%3")
        .arg(QString::fromStdString(m_series.days.front().date),
             QString::fromStdString(m_series.days.back().date), UnitStem(m_shownUnit));
}

// Colours are fixed when the chart is built, so a palette change needs a new chart; the stored
// series are enough for it.
void PeriodView::changeEvent(QEvent* event) {
    ReportView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_view->chart())
        draw();
}

} // namespace valdex
