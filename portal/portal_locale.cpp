/*
 * Picks one QLocale from the Accept-Language header when a PortalLocale is built and writes
 * numbers, dates and weekdays with it, as UTF-8 text.
 */
#include "portal_locale.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

namespace valdex {
namespace {

// Tags beyond this many, or longer than a language tag can be, are not looked at.
constexpr int kLanguagesTried = 8;
constexpr int kLongestTag = 35;

// The first tag of the header (by its order; weights are not weighed) that names a language
// Qt has data for.
QLocale LocaleOf(const std::string& acceptLanguage) {
    const QStringList tags = QString::fromStdString(acceptLanguage).split(',');
    for (int i = 0; i < tags.size() && i < kLanguagesTried; ++i) {
        // Drops the weight: "de-AT;q=0.9" becomes "de-AT". Skipped entries still count towards
        // kLanguagesTried.
        const QString tag = tags[i].section(';', 0, 0).trimmed();
        if (tag.isEmpty() || tag.size() > kLongestTag || tag == "*")
            continue;
        const QLocale locale(tag);
        // Qt falls back to the C locale for a tag it does not know, so C here means trying the
        // next one.
        if (locale.language() != QLocale::C)
            return locale;
    }
    return QLocale(QLocale::English, QLocale::UnitedKingdom);
}

} // namespace

PortalLocale::PortalLocale(const std::string& acceptLanguage) : m_locale(LocaleOf(acceptLanguage)) {
    m_locale.setNumberOptions(QLocale::DefaultNumberOptions);
}

std::string PortalLocale::language() const {
    return QLocale::languageToCode(m_locale.language()).toStdString();
}

std::string PortalLocale::number(std::int64_t value) const {
    return m_locale.toString(static_cast<qlonglong>(value)).toStdString();
}

std::string PortalLocale::decimal(double value, int digits) const {
    return m_locale.toString(value, 'f', digits).toStdString();
}

std::string PortalLocale::change(double percent) const {
    // toString writes the minus itself, so only a rise needs a sign put before it; zero gets none.
    // In English 12.5 becomes "+12.5 %", with a no-break space that keeps the percent sign on the
    // number's line.
    const QString sign = percent > 0 ? m_locale.positiveSign() : QString();
    return (sign + m_locale.toString(percent, 'f', 1) + QChar(0x00A0) + m_locale.percent())
        .toStdString();
}

std::string PortalLocale::date(const std::string& isoDate) const {
    const QDate parsed = QDate::fromString(QString::fromStdString(isoDate), Qt::ISODate);
    if (!parsed.isValid())
        return isoDate;
    return m_locale.toString(parsed, QLocale::ShortFormat).toStdString();
}

std::string PortalLocale::weekday(int isoWeekday) const {
    // Qt gives an empty name for a number outside 1 to 7.
    return m_locale.dayName(isoWeekday, QLocale::ShortFormat).toStdString();
}

std::string PortalLocale::utcTime(UnixTime instant) const {
    const QDateTime time = QDateTime::fromSecsSinceEpoch(instant, QTimeZone::utc());
    return (m_locale.toString(time, QLocale::ShortFormat) + " UTC").toStdString();
}

} // namespace valdex
