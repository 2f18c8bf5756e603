#pragma once

#include "form_fields.h"
#include "period_choice.h"
#include "portal_locale.h"
#include "store_figures.h"

#include <string>
#include <vector>

namespace valdex {

inline constexpr std::size_t kMostComparedStores = 8;

// What the Compare page's address chooses: up to 8 stores (each `store=` once) and a period.
struct CompareView {
    std::vector<std::string> stores;
    Period period;
};

// One compared store's days.
struct ComparedStore {
    std::string store;
    std::vector<PeriodDay> days;
};

// The view from the address's fields; a store given twice counts once. False and the reason for
// more than 8 stores or a bad period.
bool ReadCompareView(const FormFields& fields, const std::string& today, CompareView& view,
                     std::string& reason);

std::string CompareAddress(const std::string& path, const CompareView& view);

// The choice of stores (of those the account sees) and period, one line per store over the same
// dates (so the weekdays line up), a ring on each day with missing or filled hours, and the
// table of the daily totals.
std::string CompareHtml(const CompareView& view, const std::vector<std::string>& choosable,
                        const std::vector<ComparedStore>& compared, const PortalLocale& locale);

std::string CompareCsv(const std::vector<ComparedStore>& compared);

} // namespace valdex
