/*
 * Turns a ChartSpec into one HTML string: a figure with inline SVG and a legend under it. SvgChart
 * first finds the axis step from the highest value, then the width of a slot from the number of
 * bars or points, and puts both into a Frame. The drawing helpers place everything through that
 * Frame, so bars, lines and labels of one index line up. Later SVG elements paint over earlier
 * ones, so the order of appending decides what lies on top.
 */
#include "svg_chart.h"

#include "html_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace valdex {
namespace {

// Sizes are in viewBox units and leave a plot 884 wide and 264 high. The viewBox in SvgChart
// repeats 960 and 320 as text, so change them together.
constexpr double kWidth = 960;
constexpr double kHeight = 320;
constexpr double kLeft = 64; // room for the value axis
constexpr double kRight = 12;
constexpr double kTop = 16;
constexpr double kBottom = 40; // room for the bars' labels
// Counts the steps above zero; Axis draws one line more, for zero itself.
constexpr int kGridLines = 4;
constexpr std::size_t kMostLabels = 16;

const std::array<std::string, 7> kWeekdayColours{"#4263eb", "#1c7ed6", "#0ca678", "#74b816",
                                                 "#f59f00", "#e8590c", "#c2255c"};

const std::array<std::string, 10> kSeriesColours{"#212529", "#7048e8", "#1971c2", "#e03131",
                                                 "#2f9e44", "#f08c00", "#0c8599", "#9c36b5",
                                                 "#5c940d", "#862e9c"};

// Writes a coordinate with one decimal. It relies on the C numeric locale using a point, since a
// comma separates numbers in SVG.
std::string Number(double value) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.1f", value);
    return text.data();
}

// A round step for the value axis: 1, 2 or 5 times a power of ten, over a quarter of the top.
double AxisStep(double top) {
    // Zero has no finite logarithm, so an empty or all-zero chart gets a step of 1 and an axis
    // from 0 to 4.
    if (top <= 0)
        return 1;
    // A top of 130 gives rough 32.5 and power 10; 10 and 20 are too small, so the step is 50 and
    // the axis ends at 200.
    const double rough = top / kGridLines;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * power >= rough)
            return factor * power;
    }
    // Reached only if rounding in log10 or pow leaves ten times the power just under rough.
    return 10 * power;
}

// Takes lines as well as bars, so a line above every bar still fits. Starting from 0 makes 0 the
// result for a chart without values.
double Highest(const ChartSpec& chart) {
    double top = 0;
    for (const ChartBar& bar : chart.bars)
        top = std::max(top, bar.value);
    for (const ChartLine& line : chart.lines) {
        for (const std::optional<double>& value : line.values) {
            if (value)
                top = std::max(top, *value);
        }
    }
    return top;
}

// The one mapping from index and value to SVG coordinates. The top must stay above 0, because y
// divides by it.
struct Frame {
    double slot = 0; // the width of one bar's place
    double top = 1;  // the value at the top of the plot

    // The left edge of the slot; callers add half a slot for its centre.
    double x(std::size_t index) const { return kLeft + slot * static_cast<double>(index); }
    // SVG's y grows downwards, so 0 lands at 280 and the top value at 16. With a top of 200, a
    // value of 50 gives 16 + 264 * 0.75 = 214. Values over the top are held at the plot's upper
    // edge.
    double y(double value) const {
        return kTop + (kHeight - kTop - kBottom) * (1 - std::min(value, top) / top);
    }
};

std::string Axis(const Frame& frame, double step, const PortalLocale& locale) {
    std::string svg;
    for (int i = 0; i <= kGridLines; ++i) {
        const double value = step * i;
        const double y = frame.y(value);
        svg += "<line x1=\"" + Number(kLeft) + "\" x2=\"" + Number(kWidth - kRight) + "\" y1=\"" +
               Number(y) + "\" y2=\"" + Number(y) + "\" stroke=\"#dee2e6\"/><text x=\"" +
               Number(kLeft - 6) + "\" y=\"" + Number(y) +
               "\" text-anchor=\"end\" dominant-baseline=\"middle\">" +
               HtmlText(locale.number(static_cast<std::int64_t>(value))) + "</text>";
    }
    return svg;
}

// Draws each slot from back to front: the grey band, the bar, the strip for a marked bar, then the
// label.
std::string Bars(const ChartSpec& chart, const Frame& frame) {
    std::string svg;
    // Keeps the labels to 16 at most: 15 bars are all labelled, 24 bars give 24 / 16 + 1 = 2, so
    // every second one is.
    const std::size_t labelEvery = chart.bars.size() / kMostLabels + 1;
    const double base = frame.y(0);
    for (std::size_t i = 0; i < chart.bars.size(); ++i) {
        const ChartBar& bar = chart.bars[i];
        const double x = frame.x(i);
        // The band fills the whole slot while the bar takes the middle 80%, so neighbouring shaded
        // slots join without gaps.
        if (bar.shaded)
            svg += "<rect x=\"" + Number(x) + "\" y=\"" + Number(kTop) + "\" width=\"" +
                   Number(frame.slot) + "\" height=\"" + Number(base - kTop) +
                   "\" fill=\"#f1f3f5\"/>";
        const double top = frame.y(bar.value);
        // The fill url(#marked) needs the pattern of that id which SvgChart defines. The title
        // element inside the rect is what browsers show on hover.
        svg += "<rect class=\"bar\" x=\"" + Number(x + frame.slot * 0.1) + "\" y=\"" + Number(top) +
               "\" width=\"" + Number(frame.slot * 0.8) + "\" height=\"" + Number(base - top) +
               "\" fill=\"" + (bar.marked ? "url(#marked)" : bar.fill) + "\"><title>" +
               HtmlText(bar.hover) + "</title></rect>";
        // A mark under the bar too, which shows even when the bar has no height.
        if (bar.marked)
            svg += "<rect x=\"" + Number(x + frame.slot * 0.1) + "\" y=\"" + Number(base + 1) +
                   "\" width=\"" + Number(frame.slot * 0.8) + "\" height=\"5\" fill=\"" +
                   kMarkedColour + "\"/>";
        if (!bar.label.empty() && i % labelEvery == 0)
            svg += "<text x=\"" + Number(x + frame.slot / 2) + "\" y=\"" +
                   Number(kHeight - kBottom + 16) + "\" text-anchor=\"middle\">" +
                   HtmlText(bar.label) + "</text>";
    }
    return svg;
}

// Thins the labels by the same rule as Bars and puts them at the same height, so only one of the
// two may write labels on a chart.
std::string PlaceLabels(const std::vector<std::string>& labels, const Frame& frame) {
    std::string svg;
    const std::size_t labelEvery = labels.size() / kMostLabels + 1;
    for (std::size_t i = 0; i < labels.size(); i += labelEvery)
        svg += "<text x=\"" + Number(frame.x(i) + frame.slot / 2) + "\" y=\"" +
               Number(kHeight - kBottom + 16) + "\" text-anchor=\"middle\">" + HtmlText(labels[i]) +
               "</text>";
    return svg;
}

// Splits the line into one polyline per unbroken run of values: 5, 8, none, 6, 7 gives two. Points
// sit at the slot's centre, which is also the middle of its bar.
std::string Line(const ChartLine& line, const Frame& frame) {
    std::string svg;
    std::string points;
    // Ends the current run; does nothing when no points are waiting, as with a gap at the start or
    // two gaps in a row.
    const auto flush = [&] {
        if (!points.empty())
            svg += "<polyline fill=\"none\" stroke-width=\"2.5\" stroke=\"" + line.stroke + "\"" +
                   (line.dashed ? " stroke-dasharray=\"6 4\"" : "") + " points=\"" + points +
                   "\"/>";
        points.clear();
    };
    // Kept apart and appended last, so that the rings lie over all of this line's strokes.
    std::string rings;
    for (std::size_t i = 0; i < line.values.size(); ++i) {
        if (!line.values[i]) {
            flush();
            continue;
        }
        const double x = frame.x(i) + frame.slot / 2;
        const double y = frame.y(*line.values[i]);
        if (!points.empty())
            points += ' ';
        points += Number(x) + "," + Number(y);
        // The marks may be left empty, so the index is checked before reading.
        if (i < line.marked.size() && line.marked[i])
            rings += "<circle cx=\"" + Number(x) + "\" cy=\"" + Number(y) +
                     "\" r=\"5\" fill=\"none\" stroke=\"" + kMarkedColour +
                     "\" stroke-width=\"2.5\"/>";
    }
    // The last run has no gap after it to end it.
    flush();
    return svg + rings;
}

std::string Legend(const ChartSpec& chart) {
    if (chart.legend.empty())
        return {};
    std::string html = "<ul class=\"legend\">";
    for (const LegendEntry& entry : chart.legend) {
        // An entry of "hatched" gets a solid square in the hatch's colour, not the pattern itself.
        // The swatch is hidden from screen readers, as the name beside it says enough.
        const std::string swatch =
            entry.colour == "hatched"
                ? std::string("<svg width=\"14\" height=\"14\" aria-hidden=\"true\"><rect "
                              "width=\"14\" height=\"14\" fill=\"") +
                      kMarkedColour + "\"/></svg>"
                : "<svg width=\"14\" height=\"14\" aria-hidden=\"true\"><rect width=\"14\" "
                  "height=\"14\" fill=\"" +
                      entry.colour + "\"/></svg>";
        html += "<li>" + swatch + " " + HtmlText(entry.name) + "</li>";
    }
    return html + "</ul>";
}

} // namespace

std::string SvgChart(const ChartSpec& chart, const PortalLocale& locale) {
    const double step = AxisStep(Highest(chart));
    Frame frame;
    // The step is at least a quarter of the highest value, so four steps reach it.
    frame.top = step * kGridLines;
    // At least one slot, which avoids dividing by zero on an empty chart; a line longer than the
    // bars adds slots. 24 slots are each about 36.8 wide.
    std::size_t slotCount = std::max<std::size_t>(chart.bars.size(), 1);
    for (const ChartLine& line : chart.lines)
        slotCount = std::max(slotCount, line.values.size());
    frame.slot = (kWidth - kLeft - kRight) / static_cast<double>(slotCount);
    std::string svg =
        "<figure class=\"chart\"><svg viewBox=\"0 0 960 320\" width=\"100%\" role=\"img\" "
        "aria-labelledby=\"chart-title chart-description\" font-size=\"12\" "
        "font-family=\"sans-serif\"><title id=\"chart-title\">" +
        HtmlText(chart.title) + "</title><desc id=\"chart-description\">" +
        HtmlText(chart.description) +
        "</desc><defs><pattern id=\"marked\" width=\"6\" height=\"6\" "
        "patternUnits=\"userSpaceOnUse\" patternTransform=\"rotate(45)\"><rect width=\"6\" "
        "height=\"6\" fill=\"#ffe8cc\"/><rect width=\"3\" height=\"6\" fill=\"" +
        std::string(kMarkedColour) + "\"/></pattern></defs>";
    // Grid first, then bars, then the lines below, so that lines stay visible over the bars.
    svg += Axis(frame, step, locale) + Bars(chart, frame);
    if (chart.bars.empty() && !chart.lines.empty())
        svg += PlaceLabels(chart.lines.front().labels, frame);
    for (const ChartLine& line : chart.lines)
        svg += Line(line, frame);
    return svg + "</svg><figcaption>" + Legend(chart) + "</figcaption></figure>";
}

// Takes 1 for Monday to 7 for Sunday; numbers outside are held to the nearest end, so 0 gives
// Monday's colour.
const std::string& WeekdayColour(int isoWeekday) {
    return kWeekdayColours[static_cast<std::size_t>(std::clamp(isoWeekday, 1, 7) - 1)];
}

// Starts over after ten colours: index 10 has the same colour as index 0.
const std::string& SeriesColour(std::size_t index) {
    return kSeriesColours[index % kSeriesColours.size()];
}

} // namespace valdex
