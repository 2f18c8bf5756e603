/*
 * Checks with tables of cases how a window's size and position are fitted to the available screen
 * area.
 */
#include "ui/window_fit.h"

#include <gtest/gtest.h>

namespace {

using valdex::FitPosition;
using valdex::FitSize;

// A 1280 × 800 screen at twice the scale, with a panel along its top.
const QRect kAvailable(0, 12, 640, 388);
// The frame takes 1 + 1 across and 11 + 2 down, which leaves 638 × 375 of the available 640 × 388
// for the window itself.
const QMargins kFrame(1, 11, 1, 2);

TEST(FitSize, TheFramedWindowFitsTheAvailableAreaDownToItsMinimum) {
    // Width and height are limited separately. A minimum height of 420 beats the 375 available.
    const struct {
        const char* name;
        QSize wanted;
        QSize minimum;
        QSize size;
    } rows[] = {
        {"roomEnough", {500, 300}, {200, 150}, {500, 300}},
        {"tooTall", {603, 450}, {200, 150}, {603, 375}},
        {"tooWide", {700, 300}, {200, 150}, {638, 300}},
        {"exactlyFits", {638, 375}, {200, 150}, {638, 375}},
        {"minimumWins", {603, 450}, {200, 420}, {603, 420}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(FitSize(row.wanted, row.minimum, kFrame, kAvailable), row.size) << row.name;
}

TEST(FitPosition, TheFrameMovesAsLittleAsItMustToLieInTheAvailableArea) {
    // The area ends at 640 and 400, so a 300 × 200 frame goes no further than (340, 200). A frame
    // too tall to fit keeps its top edge at 12.
    const struct {
        const char* name;
        QRect frame;
        QPoint corner;
    } rows[] = {
        {"inside", {20, 40, 300, 200}, {20, 40}},
        {"overTheBottomRight", {500, 300, 300, 200}, {340, 200}},
        {"underThePanel", {10, 0, 300, 200}, {10, 12}},
        {"leftOfTheScreen", {-30, 50, 300, 200}, {0, 50}},
        {"tallerThanTheScreen", {10, 50, 300, 500}, {10, 12}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(FitPosition(row.frame, kAvailable), row.corner) << row.name;
}

} // namespace
