#include "central_uri.h"

#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <array>
#include <set>
#include <string_view>

namespace valdex {
namespace {

constexpr const char* kPasswordAdvice =
    "ARCHIVE must not hold a password: put it in ~/.pgpass or in the file PGPASSFILE names, "
    "where the PostgreSQL client finds it (a ':' before an '@' reads as one: write an '@' in a "
    "name or setting as %40)";

// The settings an operator may add after '?'; the rest of libpq's could change what the
// program runs or where it reads files from.
constexpr std::array<std::string_view, 11> kKnownSettings{
    "host",
    "port",
    "dbname",
    "user",
    "sslmode",
    "sslrootcert",
    "sslcert",
    "sslkey",
    "connect_timeout",
    "application_name",
    "target_session_attrs",
};

ArchiveResult Refused(const std::string& why) {
    return {false, "ARCHIVE " + why};
}

bool HasControl(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

// None of the settings needs these, and a value with them would read otherwise where settings are
// joined into a libpq connection string, as an operator's psql command line does.
bool BreaksConnectionString(const std::string& value) {
    return HasControl(value) || value.find_first_of(" \t'\"\\;") != std::string::npos;
}

bool IsNumber(const std::string& text, long largest, long& number) {
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    number = std::stol(text);
    return number <= largest;
}

std::string Known() {
    std::string list;
    for (const std::string_view name : kKnownSettings)
        list += (list.empty() ? "" : ", ") + std::string(name);
    return list;
}

// Takes one name=value after '?' into the address.
ArchiveResult TakeSetting(const std::string& name, const std::string& value,
                          CentralAddress& address) {
    if (name == "password")
        return {false, kPasswordAdvice};
    if (std::find(kKnownSettings.begin(), kKnownSettings.end(), name) == kKnownSettings.end())
        return Refused("has the setting \"" + name + "\", which is not one of: " + Known());
    if (value.empty())
        return Refused("gives no value for " + name);
    if (BreaksConnectionString(value))
        return Refused("gives " + name +
                       " a space, quote, backslash, ';' or control character, which cannot stand "
                       "in a connection setting");
    long number = 0;
    if (name == "port") {
        if (!IsNumber(value, 65535, number) || number == 0)
            return Refused("gives the port " + value + ", not a number from 1 to 65535");
        address.port = static_cast<int>(number);
    } else if (name == "host") {
        address.host = value;
    } else if (name == "dbname") {
        address.database = value;
    } else if (name == "user") {
        address.user = value;
    } else if (name == "connect_timeout" && !IsNumber(value, 3600, number)) {
        return Refused("gives connect_timeout " + value + ", not a number of seconds up to 3600");
    } else {
        address.options.emplace_back(name, value);
    }
    return {};
}

// Whether a ':' comes before an '@' anywhere after the scheme, even an empty password
// ("user:@host"). Not only in the URI's user part: a password holding '/' or '?'
// ("user:12/34@host") would otherwise be read as a port and a path, and end up in messages and
// the log. Looked at before the URI is parsed, so a password in a URI that is invalid anyway is
// still refused as one, and the reason never repeats any of it.
bool HasPasswordPart(const std::string& uri) {
    const std::size_t start = uri.find("://") + 3;
    const std::size_t lastAt = uri.rfind('@');
    return lastAt != std::string::npos && lastAt > start && uri.find(':', start) < lastAt;
}

// The reason of an invalid URI without the URI itself, which QUrl appends.
std::string UrlError(const QUrl& url) {
    const std::string text = url.errorString().toStdString();
    return text.substr(0, text.find(';'));
}

} // namespace

ArchiveResult ReadCentralUri(const std::string& uri, CentralAddress& address) {
    address = {};
    if (uri.empty())
        return Refused("is empty: give the central database as "
                       "postgresql://[user@][host][:port][/dbname][?param=value&...]");
    if (!uri.starts_with("postgresql://") && !uri.starts_with("postgres://"))
        return Refused("must start with postgresql:// or postgres://");
    if (HasControl(uri))
        return Refused("has a control character");
    if (HasPasswordPart(uri))
        return {false, kPasswordAdvice};
    const QUrl url(QString::fromStdString(uri), QUrl::StrictMode);
    if (!url.isValid())
        return Refused("is not a valid URI: " + UrlError(url));
    if (url.hasFragment())
        return Refused("has a '#' part, which a connection URI has not");

    address.host = url.host(QUrl::FullyDecoded).toStdString();
    address.port = url.port(-1);
    address.user = url.userName(QUrl::FullyDecoded).toStdString();
    const QString path = url.path(QUrl::FullyDecoded);
    address.database = (path.startsWith(QLatin1Char('/')) ? path.mid(1) : path).toStdString();
    if (HasControl(address.user) || HasControl(address.database))
        return Refused("has a control character in the user or database name");

    std::set<std::string> given;
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        const std::string name = key.toStdString();
        if (!given.insert(name).second)
            return Refused("gives " + name + " twice");
        ArchiveResult taken = TakeSetting(name, value.toStdString(), address);
        if (!taken.ok)
            return taken;
    }
    if (!given.contains("connect_timeout"))
        address.options.emplace_back("connect_timeout", kDefaultConnectTimeout);
    return {};
}

std::string DescribeCentral(const CentralAddress& address) {
    std::string text;
    if (!address.user.empty())
        text += address.user + "@";
    text += address.host;
    if (address.port != -1)
        text.append(":").append(std::to_string(address.port));
    if (!address.database.empty())
        text += "/" + address.database;
    return text;
}

} // namespace valdex
