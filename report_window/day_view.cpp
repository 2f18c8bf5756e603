/*
 * Shows one day's counts hour by hour, with choosers for the date and the doors. A change in
 * either runs reload, which reads the archive, turns the rows into m_series and calls draw. The
 * chart, the hover tips, the CSV and the file name all use the date, unit and series that reload
 * stored, so they agree with each other. The constructor loads nothing: the first load comes from
 * showDay or from a change in a chooser.
 */
#include "day_view.h"

#include "chart_style.h"
#include "reports/local_day_hours.h"
#include "reports/period_series.h"
#include "reports/report_csv.h"
#include "unit_choice.h"

#include <QAreaSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QCursor>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLegendMarker>
#include <QLineSeries>
#include <QScatterSeries>
#include <QStackedBarSeries>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <utility>

namespace valdex {
namespace {

// The bars sit on 0, 1, 2, ... in time order; each spans half a place either side.
constexpr double kHalf = 0.5;
// Every third bar is labelled, which leaves room for a label with its offset.
constexpr std::size_t kLabelEvery = 3;

// Labels stand on the bars' own positions. 24 hours give a range from -0.5 to 23.5 and labels at
// 0, 3, 6 and so on to 21.
QCategoryAxis* HourAxis(const DaySeries& series) {
    auto* axis = new QCategoryAxis;
    axis->setRange(-kHalf, static_cast<qreal>(series.hours.size()) - kHalf);
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    for (std::size_t index = 0; index < series.hours.size(); index += kLabelEvery)
        axis->append(QString::fromStdString(series.hours[index].label), static_cast<qreal>(index));
    return axis;
}

// From before the first store hour's bar to after the last one's; empty before the first bar
// when the day has none.
std::pair<qreal, qreal> StoreHoursSpan(const DaySeries& series) {
    // Equal ends make a band of no width when no store hour is found.
    qreal opens = -kHalf;
    qreal closes = -kHalf;
    bool found = false;
    for (std::size_t index = 0; index < series.hours.size(); ++index) {
        if (!series.hours[index].storeHour)
            continue;
        // Only the first store hour sets the start, while each one moves the end. Store hours at 9
        // to 20 give 8.5 to 20.5, and a gap between them would be covered too.
        if (!found)
            opens = static_cast<qreal>(index) - kHalf;
        closes = static_cast<qreal>(index) + kHalf;
        found = true;
    }
    return {opens, closes};
}

// Marks at the top of the bars of one kind, so that an hour of 0 shows too.
QScatterSeries* BarMarks(const QString& name, QScatterSeries::MarkerShape shape,
                         const QColor& color) {
    // Has no parent; the chart owns it once it is added.
    auto* marks = new QScatterSeries;
    marks->setName(name);
    marks->setMarkerShape(shape);
    marks->setMarkerSize(9);
    marks->setColor(color);
    return marks;
}

// Adds up every hour whatever its kind, so filled and outage hours count in the title's total.
long long DayTotal(const DaySeries& series) {
    long long total = 0;
    for (const HourBar& bar : series.hours)
        total += bar.count;
    return total;
}

} // namespace

DayView::DayView(const ReportContext& context, QWidget* parent)
    : ReportView(parent), m_context(context), m_date(new QDateEdit(this)),
      m_unit(new QComboBox(this)), m_problem(new QLabel(this)), m_view(new QChartView(this)) {
    m_date->setObjectName(QStringLiteral("dayDate"));
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_unit->setObjectName(QStringLiteral("dayUnit"));
    FillUnitChoices(*m_unit);
    m_problem->setWordWrap(true);
    m_problem->hide();
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setFocusPolicy(Qt::NoFocus);

    auto* controls = new QHBoxLayout;
    // The buddy gives the label's underlined letter its effect: it moves the focus to the chooser.
    auto* dateLabel = new QLabel(QStringLiteral("&Date:"), this);
    dateLabel->setBuddy(m_date);
    auto* unitLabel = new QLabel(QStringLiteral("D&oors:"), this);
    unitLabel->setBuddy(m_unit);
    controls->addWidget(dateLabel);
    controls->addWidget(m_date);
    controls->addSpacing(12);
    controls->addWidget(unitLabel);
    controls->addWidget(m_unit);
    controls->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(m_problem);
    layout->addWidget(m_view, 1);

    // Falls back to the system's date when the context's day can't be read as one.
    const QDate today = DateOf(m_context.today);
    m_date->setDate(today.isValid() ? today : QDate::currentDate());
    // Connected only after the choosers have their first values, so that filling them doesn't
    // start a reload.
    connect(m_date, &QDateEdit::dateChanged, this, &DayView::reload);
    connect(m_unit, &QComboBox::currentIndexChanged, this, &DayView::reload);
}

// Sets both choosers with their signals blocked, then loads once; otherwise each change would read
// the archive by itself. A bad date leaves the present one in place, and the reload still runs.
void DayView::showDay(const std::string& date, char unit) {
    const QSignalBlocker dateBlocker(m_date);
    const QSignalBlocker unitBlocker(m_unit);
    const QDate chosen = DateOf(date);
    if (chosen.isValid())
        m_date->setDate(chosen);
    ChooseUnit(*m_unit, unit);
    reload();
}

// Stores what is shown before reading, then rebuilds the series and the chart. A failed read still
// leads to a drawn chart, with the reason above it.
void DayView::reload() {
    m_shownDate = IsoDate(m_date->date());
    m_shownUnit = ChosenUnit(*m_unit);
    std::vector<ArchivedHour> rows;
    // The context's problem is shown unless a failed read puts its own reason in its place.
    QString problem = QString::fromStdString(m_context.archiveProblem);
    if (m_context.archive) {
        const ArchiveResult read = m_context.archive->readDay(m_shownDate, rows);
        if (!read.ok)
            problem = QString::fromStdString(read.reason);
    }
    m_problem->setText(problem);
    m_problem->setVisible(!problem.isEmpty());
    m_series = DayBars(rows, LocalHoursOfDate(m_shownDate), m_shownUnit, m_context.storeHourStart,
                       m_context.storeHourEnd);
    draw();
}

// Builds a whole new chart from the stored series without touching the archive, so it can run
// again just for new colours.
void DayView::draw() {
    auto* counted = new QBarSet(QStringLiteral("Counted"));
    auto* filled = new QBarSet(QStringLiteral("Filled by the correction"));
    auto* outage = new QBarSet(QStringLiteral("Power outage"));
    counted->setColor(CountedColor());
    filled->setColor(FilledColor());
    outage->setColor(OutageColor());
    QScatterSeries* filledMarks =
        BarMarks(QStringLiteral("Filled hour"), QScatterSeries::MarkerShapeTriangle, FilledColor());
    QScatterSeries* outageMarks = BarMarks(QStringLiteral("Outage hour"),
                                           QScatterSeries::MarkerShapeRectangle, OutageColor());
    long long highest = 0;
    for (std::size_t index = 0; index < m_series.hours.size(); ++index) {
        const HourBar& bar = m_series.hours[index];
        const auto count = static_cast<qreal>(bar.count);
        const HourKind kind = KindOf(bar);
        // Every hour adds a value to all three sets, because the sets are matched by index. An
        // outage hour with 12 adds 0, 0 and 12, so the stack is as high as its one real part.
        counted->append(kind == HourKind::Counted ? count : 0);
        filled->append(kind == HourKind::Filled ? count : 0);
        outage->append(kind == HourKind::Outage ? count : 0);
        if (kind == HourKind::Filled)
            filledMarks->append(static_cast<qreal>(index), count);
        if (kind == HourKind::Outage)
            outageMarks->append(static_cast<qreal>(index), count);
        // One hour's count is enough here, as only one part of each stack is above 0.
        highest = std::max(highest, bar.count);
    }
    auto* bars = new QStackedBarSeries;
    bars->append(counted);
    bars->append(filled);
    bars->append(outage);
    bars->setBarWidth(0.8);
    // The index is the bar's place in m_series, which tipFor looks up. The connection ends with
    // the bars when the next chart replaces this one.
    connect(bars, &QStackedBarSeries::hovered, this, [this](bool status, int index, QBarSet*) {
        if (status)
            QToolTip::showText(QCursor::pos(), tipFor(index), m_view);
        else
            QToolTip::hideText();
    });

    QValueAxis* yAxis = CountAxis(highest);
    // Read after the axis has been rounded, so that the store hours' band reaches the plot's upper
    // edge.
    const qreal top = yAxis->max();
    auto* upper = new QLineSeries;
    auto* lower = new QLineSeries;
    const auto [opens, closes] = StoreHoursSpan(m_series);
    *upper << QPointF(opens, top) << QPointF(closes, top);
    *lower << QPointF(opens, 0) << QPointF(closes, 0);
    auto* store = new QAreaSeries(upper, lower);
    store->setName(QStringLiteral("Store hours"));
    store->setColor(StoreHoursColor(palette()));
    store->setBorderColor(Qt::transparent);

    auto* chart = new QChart;
    ApplyChartTheme(*chart, palette());
    // The first day of year 1 is a Monday in the Gregorian calendar, so the remainder is 0 for
    // Mondays and 6 for Sundays. If the days can't be counted, 0 stands in.
    const std::string weekday = WeekdayName(DaysBetween("0001-01-01", m_shownDate).value_or(0) % 7);
    chart->setTitle(
        QStringLiteral("%1 %2, %3: %4")
            .arg(QString::fromLatin1(weekday.c_str()), QString::fromStdString(m_shownDate),
                 m_shownUnit == 0
                     ? QStringLiteral("all doors")
                     : QStringLiteral("door unit %1").arg(QChar::fromLatin1(m_shownUnit)),
                 QLocale().toString(DayTotal(m_series))));
    // The band goes in first to lie behind the bars, and the marks last to lie on top. All must be
    // in before ShowChart attaches the axes.
    chart->addSeries(store);
    chart->addSeries(bars);
    chart->addSeries(filledMarks);
    chart->addSeries(outageMarks);
    ShowChart(*m_view, chart, HourAxis(m_series), yAxis);
    // The marks stand for their bars, which have their legend entries already.
    for (QScatterSeries* marks : {filledMarks, outageMarks}) {
        // The legend has markers for a series only once the chart holds it, so this comes after
        // the series are added.
        for (QLegendMarker* marker : chart->legend()->markers(marks))
            marker->setVisible(false);
    }
}

// An index outside the series gives an empty text, for which QToolTip shows nothing.
QString DayView::tipFor(int index) const {
    if (index < 0 || index >= static_cast<int>(m_series.hours.size()))
        return {};
    return QString::fromStdString(HourTip(m_series.hours[static_cast<std::size_t>(index)]));
}

// Uses the stored values, not the choosers, so the file holds what the chart shows.
std::string DayView::csv() const {
    return DayCsv(m_shownDate, m_shownUnit, m_series);
}

QString DayView::fileStem() const {
    return QStringLiteral("day-%1-%2")
        .arg(QString::fromStdString(m_shownDate), UnitStem(m_shownUnit));
}

// The colours were fixed when the chart was drawn, so a switch between light and dark needs a new
// one; the archive isn't read again.
void DayView::changeEvent(QEvent* event) {
    ReportView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_view->chart())
        draw();
}

} // namespace valdex
