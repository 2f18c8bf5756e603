#pragma once

#include "portal_locale.h"

#include <optional>
#include <string>
#include <vector>

namespace valdex {

// One bar of a chart: its value, colour and hover text; a marked bar is hatched, with a strip
// under it that shows even at no height (its figure holds filled or missing hours), a shaded
// one stands on a grey band (an opening hour).
struct ChartBar {
    std::string label; // under the bar; "" for none
    double value = 0;
    std::string fill; // "#rrggbb"
    bool marked = false;
    bool shaded = false;
    std::string hover; // plain text
};

// A line over the bars, one point per bar (or per place, on a chart without bars); a missing
// point breaks it, a marked one gets a ring in the marked colour (its figure holds missing or
// filled hours).
struct ChartLine {
    std::string name;   // plain text, for the legend
    std::string stroke; // "#rrggbb"
    bool dashed = false;
    std::vector<std::optional<double>> values;
    std::vector<bool> marked;        // as many as values, or none
    std::vector<std::string> labels; // under each place, on a chart without bars
};

struct LegendEntry {
    std::string name;
    std::string colour; // "#rrggbb", or "hatched" for the marked bars' pattern
};

struct ChartSpec {
    std::string title;       // plain text, read by screen readers
    std::string description; // plain text, what the chart shows in words
    std::vector<ChartBar> bars;
    std::vector<ChartLine> lines;
    std::vector<LegendEntry> legend;
};

// The chart as inline SVG that scales to the page's width: bars, lines, a value axis with the
// locale's numbers and the legend. It needs no script; the page's table beside it holds the
// same figures for readers without pictures.
std::string SvgChart(const ChartSpec& chart, const PortalLocale& locale);

// The colour of each weekday's bars, Monday first.
const std::string& WeekdayColour(int isoWeekday);

// The marked bars' hatch colour and the colours of lines by their order (comparison, average,
// and up to 8 stores).
inline constexpr const char* kMarkedColour = "#d9480f";
const std::string& SeriesColour(std::size_t index);

} // namespace valdex
