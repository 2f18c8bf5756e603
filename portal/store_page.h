#pragma once

#include "form_fields.h"
#include "period_choice.h"
#include "portal_locale.h"
#include "store_figures.h"

#include <string>
#include <vector>

namespace valdex {

// What the Store page's address chooses: the store, and a day or a period of it.
struct StoreView {
    std::string store;
    bool day = true;  // the Day view; the Period view when false
    std::string date; // the Day view's
    Period period;    // the Period view's
};

// The view from the address's fields: name (required), view ("day" or "period"), date (the day
// before today when not given) or from and to as ReadPeriod reads them. False and the reason
// when one of them is bad.
bool ReadStoreView(const FormFields& fields, const std::string& today, StoreView& view,
                   std::string& reason);

// "/store?name=...&view=day&date=..." or the same for its CSV.
std::string StoreAddress(const std::string& path, const StoreView& view);

// The Day view: the choice of date, the hourly bars (opening hours shaded, an hour filled by
// the correction, an outage or missing from a unit hatched), then the hours door by door.
std::string StoreDayHtml(const StoreView& view, const StoreDay& day, const PortalLocale& locale);
std::string StoreDayCsv(const StoreView& view, const StoreDay& day);

// The Period view: the choice of period, the daily bars in weekday colours with the weekly
// averages and the same weekdays 52 weeks before, then the days door by door.
std::string StorePeriodHtml(const StoreView& view, const std::vector<PeriodDay>& days,
                            const PortalLocale& locale);
std::string StorePeriodCsv(const StoreView& view, const std::vector<PeriodDay>& days);

} // namespace valdex
