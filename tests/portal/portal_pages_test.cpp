// The portal's pages as text: what the reader sends is decoded and checked, what comes from the
// database or a store is escaped, a store account's board holds nothing of another store, and
// figures follow the reader's locale.
#include "portal/form_fields.h"
#include "portal/health_board.h"
#include "portal/html_text.h"
#include "portal/league_page.h"
#include "portal/period_choice.h"
#include "portal/portal_locale.h"
#include "tests/central/health_fixtures.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace valdex {
namespace {

using test::Chain;
using test::Store;
using test::Unit;

// In UTF-8 the byte FF can never occur, so it comes out as the replacement character U+FFFD (EF BF
// BD), while the valid pair C3 A9 passes untouched. QueryValue works byte by byte: é becomes
// %C3%A9, a space becomes %20 rather than a plus, and the slash is encoded too.
TEST(HtmlText, EscapesMarkupAndMendsBadBytes) {
    EXPECT_EQ(HtmlText("<b a=\"1\" c='2'>&</b>"),
              "&lt;b a=&quot;1&quot; c=&#39;2&#39;&gt;&amp;&lt;/b&gt;");
    EXPECT_EQ(HtmlText("Caf\xC3\xA9 \xFF"), "Caf\xC3\xA9 \xEF\xBF\xBD");
    EXPECT_EQ(QueryValue("a b&c=d/é"), "a%20b%26c%3Dd%2F%C3%A9");
}

// The expected values stand in the order they were sent; an empty list means the name does not
// occur at all, which differs from a list holding one empty string.
struct FieldCase {
    const char* encoded;
    const char* name;
    std::vector<std::string> values;
};

class FormFieldsTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FormFieldsTest, DecodesEachField) {
    EXPECT_EQ(FormFields(GetParam().encoded).values(GetParam().name), GetParam().values);
}

// A plus decodes to a space. The gap in "&&" adds no value to s, but a trailing "s=" adds an empty
// one, and a name without "=" counts as sent with an empty value. The cut-off escape "%2" stays as
// written. "%00" becomes a real zero byte, so that expected string is built with its length of 2;
// a plain literal would end at the zero.
INSTANTIATE_TEST_SUITE_P(Encodings, FormFieldsTest,
                         ::testing::Values(FieldCase{"a=1&b=2", "b", {"2"}},
                                           FieldCase{"name=Shop+12%21", "name", {"Shop 12!"}},
                                           FieldCase{"s=a&s=b&&s=", "s", {"a", "b", ""}},
                                           FieldCase{"flag&x=1", "flag", {""}},
                                           FieldCase{"x=%2", "x", {"%2"}},
                                           FieldCase{"x=%00y", "x", {std::string("\0y", 2)}},
                                           FieldCase{"a=1", "missing", {}}));

// Both names and values are judged, after decoding: FF is no UTF-8, a zero byte in a name is
// refused, and ED A0 80 would spell the surrogate U+D800, which UTF-8 does not allow.
TEST(FormFields, TellsWhetherEveryFieldIsText) {
    EXPECT_TRUE(FormFields("name=Caf%C3%A9&x=1").allText());
    EXPECT_FALSE(FormFields("name=%FF").allText());
    EXPECT_FALSE(FormFields("na%00me=x").allText());
    EXPECT_FALSE(FormFields("name=%ED%A0%80").allText());
}

TEST(FormFields, ReadsNoMoreThanItsBound) {
    std::string many;
    // Ten fields more than the bound are sent; the surplus is dropped and the fields within the
    // bound can still be read.
    for (std::size_t i = 0; i < FormFields::kMaxFields + 10; ++i)
        many += "s=" + std::to_string(i) + "&";
    EXPECT_EQ(FormFields(many).values("s").size(), FormFields::kMaxFields);
}

// When ok is true, fromOrReason holds the first day expected; when it is false, it holds the whole
// message expected and to is not looked at.
struct PeriodCase {
    const char* query;
    bool ok;
    const char* fromOrReason;
    const char* to;
};

class PeriodTest : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(PeriodTest, ReadsThePeriodOrSaysWhyNot) {
    Period period;
    std::string reason;
    // Today is passed in as a fixed date, so the default periods below do not move with the clock.
    const bool ok = ReadPeriod(FormFields(GetParam().query), "2026-12-18", period, reason);
    // This must be an ASSERT: the branch below picks the meaning of fromOrReason by ok, so going
    // on after a mismatch would compare a date with a message.
    ASSERT_EQ(ok, GetParam().ok) << reason;
    if (ok) {
        EXPECT_EQ(period.from, GetParam().fromOrReason);
        EXPECT_EQ(period.to, GetParam().to);
    } else {
        EXPECT_EQ(reason, GetParam().fromOrReason);
    }
}

// Both ends count. An empty query gives the 28 days up to yesterday: 11 in November and 17 in
// December. With only "to", the 28 days end there: 2024-02-03 to 2024-03-01 is 27 days of a leap
// February plus one. 2025-12-18 to 2026-12-18 is exactly 366 days and passes, and a day earlier
// makes 367. An end on today itself is allowed when asked for. Dates need two-digit days and must
// exist in the calendar.
INSTANTIATE_TEST_SUITE_P(
    Choices, PeriodTest,
    ::testing::Values(
        PeriodCase{"", true, "2026-11-20", "2026-12-17"},
        PeriodCase{"from=2026-12-01&to=2026-12-07", true, "2026-12-01", "2026-12-07"},
        PeriodCase{"to=2024-03-01", true, "2024-02-03", "2024-03-01"},
        PeriodCase{"from=2025-12-18&to=2026-12-18", true, "2025-12-18", "2026-12-18"},
        PeriodCase{"from=2025-12-17&to=2026-12-18", false, "the period is longer than 366 days",
                   ""},
        PeriodCase{"from=2026-12-08&to=2026-12-07", false, "the period ends before it starts", ""},
        PeriodCase{"from=2026-02-30", false, "\"from\" is not a date YYYY-MM-DD", ""},
        PeriodCase{"to=2026-12-1", false, "\"to\" is not a date YYYY-MM-DD", ""},
        PeriodCase{"from=1'%20OR%20'1'='1", false, "\"from\" is not a date YYYY-MM-DD", ""}));

// Open days follow from the hours: zero hours also means zero open days, which leaves the row
// without a figure per open hour. Fields not set here keep their defaults.
LeagueRow Line(const char* store, std::int64_t total, std::int64_t previous, int openHours) {
    LeagueRow row;
    row.store = store;
    row.total = total;
    row.previousTotal = previous;
    row.openHours = openHours;
    row.openDays = openHours > 0 ? 1 : 0;
    return row;
}

std::vector<std::string> Stores(const std::vector<LeagueRow>& rows) {
    std::vector<std::string> stores;
    for (const LeagueRow& row : rows)
        stores.push_back(row.store);
    return stores;
}

// Changes are c +100% (25 to 50), a +50% (200 to 300) and none for b, whose previous total is 0.
// So b stays last in both directions instead of moving to the front when the order turns.
TEST(League, SortsByTheChosenColumnWithStoresWithoutAFigureLast) {
    std::vector<LeagueRow> rows{Line("b", 100, 0, 10), Line("a", 300, 200, 0),
                                Line("c", 50, 25, 5)};
    SortLeague(rows, LeagueSort::Change, true);
    EXPECT_EQ(Stores(rows), (std::vector<std::string>{"c", "a", "b"}));
    SortLeague(rows, LeagueSort::Change, false);
    EXPECT_EQ(Stores(rows), (std::vector<std::string>{"a", "c", "b"}));
    // Store a has no open hours and goes last. Both b (100 / 10) and c (50 / 5) come to 10, so
    // their expected order rests on how ties fall; the rows enter this sort as a, c, b, left so by
    // the one before.
    SortLeague(rows, LeagueSort::PerOpenHour, true);
    EXPECT_EQ(Stores(rows), (std::vector<std::string>{"c", "b", "a"}));
    SortLeague(rows, LeagueSort::Store, false);
    EXPECT_EQ(Stores(rows), (std::vector<std::string>{"a", "b", "c"}));
}

// The view goes from query to address and back. The region arrives with plus signs and leaves with
// %20, and its own ampersand must stay %26 or it would split the field in two.
TEST(League, TheAddressKeepsEveryChoice) {
    LeagueView view;
    std::string reason;
    ASSERT_TRUE(ReadLeagueView(FormFields("from=2026-12-01&to=2026-12-07&region=North+%26+East"
                                          "&sort=change&dir=asc"),
                               "2026-12-18", view, reason));
    EXPECT_EQ(
        LeagueAddress("/stores", view),
        "/stores?from=2026-12-01&to=2026-12-07&region=North%20%26%20East&sort=change&dir=asc");
    LeagueView again;
    // "/stores?" is 8 characters long, so substr(8) leaves just the query.
    ASSERT_TRUE(ReadLeagueView(FormFields(LeagueAddress("/stores", view).substr(8)), "2026-12-18",
                               again, reason));
    EXPECT_EQ(again.choice.region, "North & East");
    EXPECT_EQ(again.sort, LeagueSort::Change);
    EXPECT_FALSE(again.descending);
}

TEST(League, AnIncompleteTotalSaysSoInThePageAndTheCsv) {
    // A spreadsheet would take a name starting with "=" for a formula, so the CSV puts an
    // apostrophe before it. The quotes in the name are doubled there and escaped in the page.
    LeagueRow row = Line("=HYPERLINK(\"x\")", 1234567, 1000000, 90);
    row.incompleteDays = 2;
    row.missingHours = 7;
    LeagueView view;
    view.choice = {"2026-12-01", "2026-12-07", "", ""};
    const std::string html = LeagueHtml(view, {row}, {}, {}, PortalLocale("de-DE,de;q=0.9"));
    EXPECT_NE(html.find("1.234.567 <span class=\"mark incomplete\""), std::string::npos) << html;
    EXPECT_NE(html.find("2 incomplete (7 open hours missing)"), std::string::npos);
    // 1234567 against 1000000 is +23.4567%, rounded to one decimal and written with the German
    // comma.
    EXPECT_NE(html.find("+23,5"), std::string::npos);
    EXPECT_EQ(html.find("=HYPERLINK(\"x\")"), std::string::npos);
    // The CSV of no rows is the heading alone, so cutting off its length leaves this one row. Its
    // figures carry no grouping marks, whatever the reader's language.
    EXPECT_EQ(
        LeagueCsv(view, {row}).substr(LeagueCsv(view, {}).size()),
        "\"'=HYPERLINK(\"\"x\"\")\",,,2026-12-01,2026-12-07,1234567,1000000,1,90,0,2,7,0,0\r\n");
}

struct LocaleCase {
    const char* acceptLanguage;
    const char* language;
    const char* number;
    const char* date;
};

class PortalLocaleTest : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(PortalLocaleTest, WritesNumbersAndDatesAsTheReadersLanguage) {
    const PortalLocale locale(GetParam().acceptLanguage);
    EXPECT_EQ(locale.language(), GetParam().language);
    EXPECT_EQ(locale.number(1234567), GetParam().number);
    EXPECT_EQ(locale.date("2026-12-07"), GetParam().date);
}

// An empty header, or one with no known language, falls back to English with the day first, unlike
// "en-US", which puts the month first. French groups digits with the narrow no-break space U+202F,
// not an ordinary space.
INSTANTIATE_TEST_SUITE_P(
    Languages, PortalLocaleTest,
    ::testing::Values(LocaleCase{"de-DE,de;q=0.9,en;q=0.8", "de", "1.234.567", "07.12.26"},
                      LocaleCase{"en-US", "en", "1,234,567", "12/7/26"},
                      LocaleCase{"", "en", "1,234,567", "07/12/2026"},
                      LocaleCase{"xx-unknown, *", "en", "1,234,567", "07/12/2026"},
                      LocaleCase{"fr", "fr", "1\u202f234\u202f567", "07/12/2026"}));

// A store account's board, page and CSV, names no store but its own.
TEST(HealthBoard, AStoreAccountSeesOnlyItsOwnStores) {
    StoreHealthState silent = Store("Shop <7>");
    silent.firing = {HealthRule::SilentStore};
    const ChainHealth health =
        Chain({Store("Shop 12", {Unit('a'), Unit('b', {HealthRule::DeadSensor})}), silent,
               Store("Shop 3")});
    const PortalUser account{"sam", PortalRole::Store, {}, {"Shop 12"}};
    const std::string html = HealthBoardHtml(health, account, PortalLocale("en"));
    EXPECT_NE(html.find("Shop 12"), std::string::npos);
    EXPECT_NE(html.find("b dead_sensor"), std::string::npos);
    EXPECT_EQ(html.find("Shop 3"), std::string::npos);
    // The page would show this name escaped, so the escaped form is the one to look for; the raw
    // form would be absent even if the store were listed.
    EXPECT_EQ(html.find("Shop &lt;7&gt;"), std::string::npos);
    // The whole CSV is compared, so an extra row would fail. One unit with a firing rule puts the
    // store in attention, and the healthy unit a is not named under rules.
    EXPECT_EQ(HealthBoardCsv(health, account),
              "store,state,open_now,closed_today,last_forward_at,last_hour_start,rules\r\n"
              "Shop 12,attention,true,,2026-12-17T02:10:00Z,2026-12-16T20:00:00Z,"
              "b dead_sensor\r\n");
}

TEST(HealthBoard, HeadOfficeSeesTheWorstFirst) {
    StoreHealthState silent = Store("Shop <7>");
    silent.firing = {HealthRule::SilentStore};
    StoreHealthState closed = Store("Shop 1");
    closed.closedToday = "Christmas";
    // The stores are handed over in the reverse of the expected order, so the order has to come
    // from the board's own ranking.
    const ChainHealth health =
        Chain({closed, Store("Shop 12", {Unit('a', {HealthRule::ClockDrift})}), silent});
    const PortalUser headOffice{"anna", PortalRole::HeadOffice, {}, {}};
    const std::string csv = HealthBoardCsv(health, headOffice);
    // The find call returns npos, the largest value, for missing text, so a row absent from the
    // left side fails the comparison. The CSV keeps "<7>" raw; the page below escapes it.
    EXPECT_LT(csv.find("Shop <7>,silent"), csv.find("Shop 12,attention"));
    EXPECT_LT(csv.find("Shop 12,attention"), csv.find("Shop 1,closed,true,Christmas"));
    const std::string html = HealthBoardHtml(health, headOffice, PortalLocale("en"));
    EXPECT_NE(html.find(">Shop &lt;7&gt;</a></th><td>Silent</td>"), std::string::npos);
}

TEST(HealthBoard, ADatabaseThatCannotBeReadIsSaidFirst) {
    ChainHealth health = Chain({});
    health.databaseUp = false;
    health.problem = "connection refused";
    const std::string html =
        HealthBoardHtml(health, {"anna", PortalRole::HeadOffice, {}, {}}, PortalLocale("en"));
    // Position 0 means nothing precedes the alert, not even a heading of the board.
    EXPECT_EQ(html.find("<p class=\"problem\" role=\"alert\">"), 0U);
    EXPECT_NE(html.find("connection refused"), std::string::npos);
}

} // namespace
} // namespace valdex
