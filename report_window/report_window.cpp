#include "report_window.h"

#include "day_view.h"
#include "period_view.h"
#include "reports/period_series.h"
#include "units_view.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QSaveFile>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QVBoxLayout>

namespace valdex {
namespace {

constexpr QSize kStartSize(1000, 640);

// The window's own settings file, ~/.config/valdex/reports.conf (or under $XDG_CONFIG_HOME),
// apart from the collection's valdex4.ini.
QSettings ReportSettings() {
    return QSettings(QStringLiteral("valdex"), QStringLiteral("reports"));
}

// The last archived date, or today for an empty or missing archive.
std::string LastDate(const ReportContext& context) {
    std::string first;
    std::string last;
    if (context.archive && context.archive->readDateSpan(first, last).ok && !last.empty())
        return last;
    return context.today;
}

} // namespace

ReportWindow::ReportWindow(const ReportContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window), m_lastDate(LastDate(context)), m_tabs(new QTabWidget(this)),
      m_day(new DayView(context, this)), m_period(new PeriodView(context, this)),
      m_units(new UnitsView(context, this)), m_status(new QLabel(this)),
      m_csvButton(new QPushButton(QStringLiteral("Export C&SV..."), this)),
      m_pngButton(new QPushButton(QStringLiteral("Export P&NG..."), this)) {
    // Qt adds the application's name, "Valdex", after it.
    setWindowTitle(QStringLiteral("Reports"));
    setObjectName(QStringLiteral("reportWindow"));
    // Every control has an Alt key of its own: the views' labels have D, O, F, T and C, so the
    // Day tab takes A and Close takes L.
    m_tabs->addTab(m_day, QStringLiteral("D&ay"));
    m_tabs->addTab(m_period, QStringLiteral("&Period"));
    m_tabs->addTab(m_units, QStringLiteral("&Units"));
    auto* close = new QPushButton(QStringLiteral("C&lose"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(m_csvButton);
    buttons->addWidget(m_pngButton);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    layout->addLayout(buttons);

    connect(m_tabs, &QTabWidget::currentChanged, this, &ReportWindow::loadCurrent);
    connect(m_csvButton, &QPushButton::clicked, this, &ReportWindow::exportShownCsv);
    connect(m_pngButton, &QPushButton::clicked, this, &ReportWindow::exportShownPng);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // Escape closes the window as it closes a dialog.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    {
        // The views load below, on the last archived date, rather than on the tab change.
        const QSignalBlocker blocker(m_tabs);
        restoreSettings();
    }
    const std::string periodStart = ShiftDate(m_lastDate, -27);
    m_period->showPeriod(periodStart.empty() ? m_lastDate : periodStart, m_lastDate, 0,
                         Comparison::None);
    m_loaded[static_cast<std::size_t>(View::Period)] = true;
    m_day->showDay(m_lastDate, 0);
    m_loaded[static_cast<std::size_t>(View::Day)] = true;
    loadCurrent();
}

ReportWindow::~ReportWindow() = default;

void ReportWindow::showUnit(char unit) {
    m_day->showDay(m_lastDate, unit);
    showView(View::Day);
}

void ReportWindow::showView(View view) {
    m_tabs->setCurrentIndex(static_cast<int>(view));
    loadCurrent();
}

ReportWindow::View ReportWindow::currentView() const {
    return static_cast<View>(m_tabs->currentIndex());
}

ReportView& ReportWindow::current() const {
    switch (currentView()) {
    case View::Day:
        return *m_day;
    case View::Period:
        return *m_period;
    case View::Units:
        return *m_units;
    }
    return *m_day;
}

// The units table reads its figures when it is first shown; the charts are read at the start.
void ReportWindow::loadCurrent() {
    const auto index = static_cast<std::size_t>(m_tabs->currentIndex());
    if (index < m_loaded.size() && !m_loaded[index]) {
        m_loaded[index] = true;
        current().reload();
    }
    m_status->clear();
}

ExportProblem ReportWindow::saveCsv(const QString& path) const {
    QSaveFile file(path);
    const std::string text = current().csv();
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size()) ||
        !file.commit())
        return QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
    return {};
}

ExportProblem ReportWindow::savePng(const QString& path) const {
    const QImage image = current().picture()->grab().toImage();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit())
        return QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
    return {};
}

void ReportWindow::exportShownCsv() {
    exportFile(QStringLiteral("CSV"), QStringLiteral("CSV files (*.csv)"), &ReportWindow::saveCsv);
}

void ReportWindow::exportShownPng() {
    exportFile(QStringLiteral("PNG"), QStringLiteral("PNG images (*.png)"), &ReportWindow::savePng);
}

// Asks for the file, named after the view, then saves it and tells how that went.
void ReportWindow::exportFile(const QString& kind, const QString& filter,
                              ExportProblem (ReportWindow::*save)(const QString&) const) {
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Export ") + kind,
        QDir::current().filePath(current().fileStem() + QStringLiteral(".") + kind.toLower()),
        filter);
    if (path.isEmpty())
        return;
    const ExportProblem problem = (this->*save)(path);
    m_status->setText(problem.isEmpty() ? QStringLiteral("Saved %1").arg(path) : problem);
}

void ReportWindow::restoreSettings() {
    const QSettings settings = ReportSettings();
    if (!restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray())) {
        QSize size = kStartSize;
        if (const QScreen* screen = this->screen())
            size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
        resize(size);
    }
    const int view = settings.value(QStringLiteral("view"), 0).toInt();
    m_tabs->setCurrentIndex(view >= 0 && view < m_tabs->count() ? view : 0);
}

void ReportWindow::saveSettings() const {
    QSettings settings = ReportSettings();
    settings.setValue(QStringLiteral("geometry"), saveGeometry());
    settings.setValue(QStringLiteral("view"), m_tabs->currentIndex());
}

void ReportWindow::closeEvent(QCloseEvent* event) {
    saveSettings();
    QWidget::closeEvent(event);
}

} // namespace valdex
