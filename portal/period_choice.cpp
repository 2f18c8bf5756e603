/*
 * Turns the `from` and `to` fields into a checked period, settling `to` first because a missing
 * `from` is counted back from it.
 */
#include "period_choice.h"

#include <QDate>

namespace valdex {
namespace {

constexpr int kDefaultDays = 28;

QDate DateOf(const std::string& text) {
    // Text of another length gives a null date, which ReadPeriod's isValid checks then refuse.
    if (text.size() != 10)
        return {};
    return QDate::fromString(QString::fromStdString(text), Qt::ISODate);
}

std::string Text(const QDate& date) {
    return date.toString(Qt::ISODate).toStdString();
}

} // namespace

bool ReadPeriod(const FormFields& fields, const std::string& today, Period& period,
                std::string& reason) {
    const QDate yesterday = DateOf(today).addDays(-1);
    const std::string fromText = fields.value("from");
    const std::string toText = fields.value("to");
    const QDate to = toText.empty() ? yesterday : DateOf(toText);
    if (!to.isValid()) {
        reason = "\"to\" is not a date YYYY-MM-DD";
        return false;
    }
    // Both end days count, so the default goes back 27 days, not 28: with today 29 March, `to` is
    // 28 March and `from` 1 March.
    const QDate from = fromText.empty() ? to.addDays(1 - kDefaultDays) : DateOf(fromText);
    if (!from.isValid()) {
        reason = "\"from\" is not a date YYYY-MM-DD";
        return false;
    }
    if (from > to) {
        reason = "the period ends before it starts";
        return false;
    }
    // daysTo leaves out one of the end days: a difference of 365 is a period of 366 days and still
    // passes.
    if (from.daysTo(to) >= kLongestPeriodDays) {
        reason = "the period is longer than " + std::to_string(kLongestPeriodDays) + " days";
        return false;
    }
    period = {Text(from), Text(to)};
    return true;
}

} // namespace valdex
