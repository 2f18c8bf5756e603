/*
 * Checks the JSON text made from a chain's health by parsing it again with Qt, a reader
 * independent of the writer. The tests build their input with the shared fixtures, change a few
 * fields and pass it through Parsed, so every test also checks that the text is valid JSON. They
 * cover the names and types of the fields, null for unknown values, times outside the 32-bit
 * range, and store names of arbitrary bytes.
 */
#include "central/health_json.h"
#include "health_fixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

using namespace valdex;
using namespace valdex::test;

// When the text does not parse, the document is null and the object returned is empty, so the
// caller's checks fail as well; the message here shows the raw text.
QJsonObject Parsed(const ChainHealth& health) {
    const std::string text = HealthJson(health);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError)
        << error.errorString().toStdString() << " in " << text;
    return document.object();
}

TEST(HealthJson, HasTheShapeHeadOfficeReads) {
    // The unit and the store fire different rules, so a list written in the wrong place would be
    // noticed.
    StoreHealthState store = Store("Shop 12", {Unit('a', {HealthRule::DeadSensor})});
    store.firing = {HealthRule::SilentStore};
    store.incompleteRuns7d = 2;
    const QJsonObject json = Parsed(Chain({store}));

    EXPECT_EQ(json["generated_at"].toString(), "2026-12-17T10:00:00Z");
    EXPECT_EQ(json["database_up"].toBool(), true);
    ASSERT_EQ(json["stores"].toArray().size(), 1);
    const QJsonObject shop = json["stores"].toArray()[0].toObject();
    EXPECT_EQ(shop["store"].toString(), "Shop 12");
    EXPECT_EQ(shop["time_zone"].toString(), "Europe/Berlin");
    EXPECT_EQ(shop["open_now"].toBool(), true);
    EXPECT_TRUE(shop["closed_today"].isNull());
    EXPECT_EQ(shop["last_forward_at"].toString(), "2026-12-17T02:10:00Z");
    EXPECT_EQ(shop["silent_open_hours"].toInt(), 0);
    EXPECT_EQ(shop["runs_7d"].toObject()["complete"].toInt(), 7);
    EXPECT_EQ(shop["runs_7d"].toObject()["incomplete"].toInt(), 2);
    EXPECT_EQ(shop["rules"].toArray(), QJsonArray({"silent_store"}));
    ASSERT_EQ(shop["units"].toArray().size(), 1);
    const QJsonObject unit = shop["units"].toArray()[0].toObject();
    EXPECT_EQ(unit["unit"].toString(), "a");
    EXPECT_EQ(unit["last_hour_start"].toString(), "2026-12-16T20:00:00Z");
    EXPECT_EQ(unit["clock_error_minutes"].toInt(), 1);
    EXPECT_EQ(unit["last_result"].toString(), "saved");
    EXPECT_EQ(unit["rules"].toArray(), QJsonArray({"dead_sensor"}));
}

TEST(HealthJson, UnknownValuesAreNull) {
    StoreHealthState store = Store("Shop 7", {Unit('b')});
    store.lastForwardAt.reset();
    store.units[0].lastHourStart.reset();
    store.units[0].clockErrorMinutes.reset();
    store.units[0].lastResult.clear();
    store.closedToday = "Stocktaking";
    const QJsonObject shop = Parsed(Chain({store}))["stores"].toArray()[0].toObject();
    const QJsonObject unit = shop["units"].toArray()[0].toObject();

    // isNull is false for a key that is missing, which Qt reports as undefined. These checks
    // therefore want the key to be there with the value null.
    EXPECT_TRUE(shop["last_forward_at"].isNull());
    EXPECT_EQ(shop["closed_today"].toString(), "Stocktaking");
    EXPECT_TRUE(unit["last_hour_start"].isNull());
    EXPECT_TRUE(unit["clock_error_minutes"].isNull());
    // lastResult is a plain string, so here it is the empty string that stands for unknown.
    EXPECT_TRUE(unit["last_result"].isNull());
}

TEST(HealthJson, EmptyChainAndTimesBefore1970AndAfter2038) {
    ChainHealth health = Chain({});
    // Beyond 2147483647, the largest signed 32-bit value, so a time cut to 32 bits would show
    // another date.
    health.generatedAt = 4102444800; // 2100-01-01
    EXPECT_EQ(Parsed(health)["generated_at"].toString(), "2100-01-01T00:00:00Z");
    EXPECT_TRUE(Parsed(health)["stores"].toArray().isEmpty());
    // One second before the start of 1970: negative times have to count backwards and not wrap.
    health.generatedAt = -1;
    EXPECT_EQ(Parsed(health)["generated_at"].toString(), "1969-12-31T23:59:59Z");
}

struct NameCase {
    const char* name;
    // A std::string and not a char pointer, because a name may contain a zero byte.
    std::string bytes;
    QString read; // what a JSON reader gets back
};

class StoreNameJsonTest : public testing::TestWithParam<NameCase> {};

// Names come from the stores: any bytes. The JSON stays valid and reads back as the name,
// with U+FFFD where the bytes were not UTF-8.
TEST_P(StoreNameJsonTest, ReadsBackAsTheName) {
    // The same bytes go into the store's name and the reason for closing, as both are free text
    // and need the same escaping.
    const NameCase& row = GetParam();
    StoreHealthState store = Store(row.bytes);
    store.closedToday = row.bytes;
    const QJsonObject shop = Parsed(Chain({store}))["stores"].toArray()[0].toObject();
    EXPECT_EQ(shop["store"].toString(), row.read);
    EXPECT_EQ(shop["closed_today"].toString(), row.read);
}

// In InvalidBytesReplaced, FF never occurs in UTF-8 and C3 lacks its second byte, so each gives
// one U+FFFD. The bytes ED A0 80 would encode the surrogate U+D800, which UTF-8 forbids, and give
// three. ControlBytes adds its zero byte separately, since a literal read as a C string would end
// there.
INSTANTIATE_TEST_SUITE_P(
    Names, StoreNameJsonTest,
    testing::Values(
        NameCase{"Plain", "Shop 12", "Shop 12"},
        NameCase{"QuotesAndBackslash", "say \"hi\" \\ bye", "say \"hi\" \\ bye"},
        NameCase{"LineEndsAndTab", "one\ntwo\r\tthree", "one\ntwo\r\tthree"},
        NameCase{"ControlBytes", std::string("a\x01\x1f\x7f", 4) + std::string(1, '\0') + "z",
                 QString::fromUtf8("a\x01\x1f\x7f") + QChar(0) + "z"},
        NameCase{"Utf8Kept", "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x9B\x92",
                 QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x9B\x92")},
        NameCase{"InvalidBytesReplaced", "Shop \xFF\xC3", QString("Shop \uFFFD\uFFFD")},
        NameCase{"SurrogateReplaced", "x\xED\xA0\x80y", QString("x\uFFFD\uFFFD\uFFFDy")}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

} // namespace
