/*
 * Shows the health of the units in a table that cannot be edited. reload() reads a span of days
 * ending today from the archive, turns each result into a row of m_rows and lets fill() copy the
 * rows into table cells. csv() writes the same m_rows, so an export holds what the last reload()
 * put on screen.
 */
#include "units_view.h"

#include "reports/period_series.h"
#include "reports/report_csv.h"

#include <QHeaderView>
#include <QVBoxLayout>

namespace valdex {
namespace {

QColor StateColor(UnitState state) {
    switch (state) {
    case UnitState::Good:
        return {0x2e, 0x7d, 0x32};
    case UnitState::Check:
        return {0xb2, 0x6a, 0x00};
    case UnitState::Fault:
        return {0xc6, 0x28, 0x28};
    }
    // Reached for a value that none of the cases names.
    return Qt::gray;
}

} // namespace

UnitsView::UnitsView(const ReportContext& context, QWidget* parent)
    : ReportView(parent), m_context(context), m_caption(new QLabel(this)),
      m_problem(new QLabel(this)), m_table(new QTableWidget(this)) {
    m_table->setObjectName(QStringLiteral("unitsTable"));
    m_table->setColumnCount(static_cast<int>(kUnitColumns.size()));
    QStringList headers;
    for (const char* column : kUnitColumns)
        headers << QString::fromLatin1(column);
    m_table->setHorizontalHeaderLabels(headers);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_caption->setWordWrap(true);
    m_problem->setWordWrap(true);
    m_problem->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_caption);
    layout->addWidget(m_problem);
    layout->addWidget(m_table, 1);
}

void UnitsView::reload() {
    // Counted with both ends, a period of 30 days would need a shift of 1 - 30 = -29, hence the 1.
    const std::string from = ShiftDate(m_context.today, 1 - kHealthPeriodDays);
    // Width 2 with a '0' fill writes hour 8 as "08". The two dates go into one arg() call, which
    // replaces %3 and %4 together.
    m_caption->setText(
        QStringLiteral("Hours with a power outage, runs not saved, not answered or not found, and "
                       "days whose store hours (%1:00 to %2:00) all counted zero, from %3 to %4.")
            .arg(m_context.storeHourStart, 2, 10, QChar('0'))
            .arg(m_context.storeHourEnd, 2, 10, QChar('0'))
            .arg(QString::fromStdString(from), QString::fromStdString(m_context.today)));
    // The context's own problem stays on show unless a read fails, whose reason then replaces it.
    QString problem = QString::fromStdString(m_context.archiveProblem);
    std::vector<UnitHealth> units;
    if (m_context.archive) {
        const HealthPeriod period{from, m_context.today, m_context.storeHourStart,
                                  m_context.storeHourEnd};
        const ArchiveResult read = m_context.archive->readUnitHealth(period, units);
        if (!read.ok)
            problem = QString::fromStdString(read.reason);
    }
    m_problem->setText(problem);
    m_problem->setVisible(!problem.isEmpty());
    // The old rows go even when there is no archive, so that the table and the CSV do not keep an
    // earlier result beside the problem text.
    m_rows.clear();
    for (const UnitHealth& unit : units)
        m_rows.push_back(UnitRowFor(unit, m_context.today));
    fill();
}

void UnitsView::fill() {
    m_table->setRowCount(static_cast<int>(m_rows.size()));
    const QColor stateText(Qt::white);
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        for (std::size_t column = 0; column < kUnitColumns.size(); ++column) {
            auto* item = new QTableWidgetItem(QString::fromStdString(m_rows[row].cells[column]));
            // The state is the last column and takes its colour from the row; the first column
            // keeps the default alignment, and those between are set to the right.
            if (column + 1 == kUnitColumns.size()) {
                item->setBackground(StateColor(m_rows[row].state));
                item->setForeground(stateText);
            } else if (column > 0) {
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            }
            // The table takes ownership of the item and deletes the one it replaces, so a repeated
            // fill() does not leak.
            m_table->setItem(static_cast<int>(row), static_cast<int>(column), item);
        }
    }
}

std::string UnitsView::csv() const {
    return UnitsCsv(m_rows);
}

QString UnitsView::fileStem() const {
    return QStringLiteral("units-%1").arg(QString::fromStdString(m_context.today));
}

} // namespace valdex
