#pragma once

#include "report_context.h"
#include "report_view.h"
#include "reports/unit_rows.h"

#include <QLabel>
#include <QTableWidget>
#include <vector>

namespace valdex {

// A row per unit the archive knows: when it was last collected, its last clock error, its
// troubles of the recent days and a state colour.
class UnitsView final : public ReportView {
    Q_OBJECT

  public:
    explicit UnitsView(const ReportContext& context, QWidget* parent = nullptr);

    void reload() override;
    std::string csv() const override;
    QWidget* picture() override { return this; }
    QString fileStem() const override;

    const std::vector<UnitRow>& rows() const { return m_rows; }
    QTableWidget* table() const { return m_table; }

  private:
    void fill();

    const ReportContext& m_context;
    QLabel* m_caption;
    QLabel* m_problem;
    QTableWidget* m_table;
    std::vector<UnitRow> m_rows;
};

} // namespace valdex
