/*
 * Answers the portal's requests: handle serves the style sheet, the log-in and the log-out itself
 * and sends a GET for another path through a session check to page, which picks the page or CSV by
 * its path. The session cookie leads to an entry in m_sessions, and the account behind it is read
 * again before page runs, in the same database session that page then reads its figures from.
 * logIn opens sessions and counts failures in m_loginLimit; logOut closes them. Replies are built
 * through Reply, so each carries the safety headers, and CSV branches return before work that only
 * the HTML needs.
 */
#include "portal_site.h"

#include "central/known_store.h"
#include "central/password_hash.h"
#include "central/portal_users.h"
#include "compare_page.h"
#include "form_fields.h"
#include "health_board.h"
#include "html_text.h"
#include "league_page.h"
#include "portal_locale.h"
#include "portal_style.h"
#include "run_history.h"
#include "store_page.h"

#include <QDateTime>
#include <QTimeZone>
#include <cstdio>

namespace valdex {
namespace {

constexpr const char* kSessionCookie = "valdex_session";
constexpr const char* kLoginCookie = "valdex_login";
constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kCsv = "text/csv; charset=utf-8";

constexpr int kSeeOther = 303;
constexpr int kBadRequest = 400;
constexpr int kUnauthorized = 401;
constexpr int kForbidden = 403;
constexpr int kNotFound = 404;
constexpr int kMethodNotAllowed = 405;
constexpr int kTooManyRequests = 429;
constexpr int kUnavailable = 503;

// The log-in form's token lives as long as a form may sensibly stay open.
constexpr CalTime kLoginFormSeconds = 3600;

// No page is cached or framed, none runs a script or loads anything but the portal's style sheet.
void AddSafetyHeaders(PageReply& reply) {
    reply.headers.emplace_back("Cache-Control", "no-store");
    // Under default-src 'none' a kind of content not listed after it is blocked, so a page that
    // needs a script, a font or an inline style shows without it until the policy allows it.
    reply.headers.emplace_back("Content-Security-Policy",
                               "default-src 'none'; style-src 'self'; img-src 'self'; "
                               "form-action 'self'; frame-ancestors 'none'; base-uri 'none'");
    reply.headers.emplace_back("X-Content-Type-Options", "nosniff");
    reply.headers.emplace_back("X-Frame-Options", "DENY");
    reply.headers.emplace_back("Referrer-Policy", "same-origin");
}

// The value of one cookie of a Cookie header ("a=1; b=2"), or "" when it is not there.
std::string CookieValue(const std::string& header, std::string_view name) {
    std::string_view rest = header;
    while (!rest.empty()) {
        const std::size_t end = rest.find(';');
        std::string_view pair = rest.substr(0, end);
        // The npos case needs its own branch: npos + 1 wraps to 0, so substr would give the whole
        // text again and the loop would not end.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        while (!pair.empty() && pair.front() == ' ')
            pair.remove_prefix(1);
        // Splits at the first '=' only, so a value may hold more of them. When a name comes twice,
        // the first one counts.
        const std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == name)
            return std::string(pair.substr(equals + 1));
    }
    return {};
}

// A cookie only this site's own pages send back, never to scripts, over TLS only.
std::string Cookie(const char* name, const std::string& value, const char* path, CalTime maxAge) {
    // A maxAge of 0 makes the browser drop the cookie, but only if name and path are those it was
    // set with. The value is written as it is, so it must hold no ';'.
    return std::string(name) + '=' + value + "; Path=" + path +
           "; Max-Age=" + std::to_string(maxAge) + "; HttpOnly; Secure; SameSite=Strict";
}

PageReply Reply(int status, const char* contentType, std::string body) {
    PageReply reply{status, contentType, std::move(body), {}};
    AddSafetyHeaders(reply);
    return reply;
}

PageReply Redirect(const std::string& location) {
    // After a 303 the browser fetches the new address with GET, so reloading the page that follows
    // a log-in does not post the password again.
    PageReply reply = Reply(kSeeOther, kHtml, {});
    reply.headers.emplace_back("Location", location);
    return reply;
}

PageReply Message(int status, const PortalLocale& locale, const std::string& title,
                  const std::string& text) {
    PageFrame frame{title, locale.language(), {}, {}, PortalPage::None};
    return Reply(status, kHtml,
                 HtmlPage(frame, "<p>" + HtmlText(text) +
                                     "</p><p><a href=\"/stores\">Stores</a>"
                                     "</p>"));
}

// The database (or libsodium) failed: the reason goes to the server's log, where whoever runs it
// reads it, and the reader gets a page that names no host, role or statement.
PageReply Unavailable(const PortalLocale& locale, const std::string& title,
                      const std::string& reason) {
    std::fprintf(stderr, "valdex-central: portal: %s\n", reason.c_str());
    return Message(kUnavailable, locale, title,
                   "The central database cannot be read now. Please try again in a moment.");
}

PageReply Csv(const std::string& name, std::string body) {
    PageReply reply = Reply(200, kCsv, std::move(body));
    // The name goes between the quotes unescaped, so callers must pass one without quotes or line
    // breaks.
    reply.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + name + "\"");
    return reply;
}

// This is the "today" the page views are read with, so the default period moves on at midnight
// UTC, not at a store's own midnight.
std::string UtcDate(CalTime now) {
    return QDateTime::fromSecsSinceEpoch(now, QTimeZone::utc())
        .date()
        .toString(Qt::ISODate)
        .toStdString();
}

// The field names csrf, name and password are the ones logIn reads; change them in both places.
std::string LoginForm(const std::string& token, const std::string& problem) {
    std::string html;
    if (!problem.empty())
        html += "<p class=\"problem\" role=\"alert\">" + HtmlText(problem) + "</p>";
    return html +
           "<form class=\"login\" method=\"post\" action=\"/login\">"
           "<input type=\"hidden\" name=\"csrf\" value=\"" +
           HtmlText(token) +
           "\"><label>Account <input name=\"name\" autocomplete=\"username\" required "
           "autofocus></label><label>Password <input type=\"password\" name=\"password\" "
           "autocomplete=\"current-password\" required></label>"
           "<button type=\"submit\">Log in</button></form>";
}

// The log-in page with a fresh form token, which the form and a cookie both carry: a form posted
// from another site cannot know it.
PageReply LoginPage(int status, const PortalLocale& locale, const std::string& problem) {
    std::string token;
    const CentralResult made = NewRandomToken(token);
    if (!made.ok)
        return Unavailable(locale, "Not available", made.reason);
    PageFrame frame{"Log in", locale.language(), {}, {}, PortalPage::None};
    PageReply reply = Reply(status, kHtml, HtmlPage(frame, LoginForm(token, problem)));
    // Each showing of the page replaces the cookie, so a form left open in another tab no longer
    // matches and its post is answered with 403 and a new form. The same happens once the cookie
    // has run out after an hour.
    reply.headers.emplace_back("Set-Cookie",
                               Cookie(kLoginCookie, token, "/login", kLoginFormSeconds));
    return reply;
}

// Seconds are cut off, so 14:05:40 reads "14:05 UTC"; the Retry-After header that logIn adds has
// the wait to the second.
std::string HeldUntilText(CalTime until) {
    return QDateTime::fromSecsSinceEpoch(until, QTimeZone::utc()).toString("HH:mm").toStdString() +
           " UTC";
}

} // namespace

PortalSite::PortalSite(PortalParts parts) : m_parts(std::move(parts)) {}

// Must be kept in step with the paths compared in handle and page: a new page needs an entry here
// for its route and a branch there for its answer.
std::vector<std::string> PortalSite::Paths() {
    return {"/",           "/login",        "/logout",           "/stores",           "/stores.csv",
            "/store",      "/store.csv",    "/compare",          "/compare.csv",      "/health",
            "/health.csv", "/health/store", "/health/store.csv", "/static/portal.css"};
}

PageReply PortalSite::handle(const PageRequest& request) {
    const PortalLocale locale(request.acceptLanguage);
    // Comes before the session check, because the log-in page is shown to readers who have no
    // session yet.
    if (request.path == "/static/portal.css")
        return Reply(200, "text/css; charset=utf-8", PortalStyleSheet());
    if (request.path == "/login") {
        if (request.method == "POST")
            return logIn(request, locale);
        return LoginPage(200, locale, {});
    }
    if (request.path == "/logout") {
        // Taking only POST means that following or preloading a link cannot end a session; logOut
        // can also ask for the form's token.
        if (request.method != "POST")
            return Message(kMethodNotAllowed, locale, "Log out", "Log out with the button.");
        return logOut(request, locale);
    }
    if (request.method != "GET")
        return Message(kMethodNotAllowed, locale, "Not allowed", "This page is only read.");
    const std::optional<PortalSession> session =
        m_sessions.find(CookieValue(request.cookies, kSessionCookie), m_parts.now());
    // The address asked for is not kept: after the log-in the reader lands on /stores.
    if (!session)
        return Redirect("/login");
    // The work given to the database returns only whether reading the account succeeded; the
    // answer itself goes into reply. A 403 or 404 from page, or a failed read it has already
    // turned into a 503, therefore counts as finished work here.
    PageReply reply;
    const ArchiveResult result = m_parts.database([&](CentralSession& database) {
        PortalUser user;
        bool found = false;
        ArchiveResult read = ReadPortalUser(database, session->userName, user, found);
        if (!read.ok)
            return read;
        // The session keeps the password hash it was opened with. A new password gives a new hash,
        // so the two differ at the next request and the session ends, just as when the account is
        // gone.
        if (!found || user.passwordHash != session->passwordHash) {
            m_sessions.closeUser(session->userName);
            reply = Redirect("/login");
            return ArchiveResult{};
        }
        reply = page(request, locale, user, *session, database);
        return ArchiveResult{};
    });
    // Also reached when no database session could be opened and the work above did not run; reply
    // is then still empty and must not be sent.
    if (!result.ok)
        return Unavailable(locale, "Not available", result.reason);
    return reply;
}

// The checks run from cheap to costly: the form's token, the hold on failed attempts, the account,
// the password. Only after all of them is a session opened, and each refusal shows the form again
// with a fresh token.
PageReply PortalSite::logIn(const PageRequest& request, const PortalLocale& locale) {
    const FormFields form(request.body);
    const std::string token = form.value("csrf");
    // The test for empty matters: a post with neither the field nor the cookie would otherwise
    // compare "" with "" and pass.
    if (token.empty() || token != CookieValue(request.cookies, kLoginCookie))
        return LoginPage(kForbidden, locale, "The form was out of date. Please log in again.");
    const std::string name = form.value("name");
    const CalTime now = m_parts.now();
    // Asked before the database and the password hash, so an attempt during a hold costs neither
    // and is not recorded as another failure. Zero means no hold.
    const CalTime heldUntil = m_loginLimit.heldUntil(name, request.peer, now);
    if (heldUntil > 0) {
        PageReply reply =
            LoginPage(kTooManyRequests, locale,
                      "Too many failed logins. Try again after " + HeldUntilText(heldUntil) + ".");
        // The header takes a number of seconds, not a time: a hold until 1090 seen at 1000 gives
        // 90.
        reply.headers.emplace_back("Retry-After", std::to_string(heldUntil - now));
        return reply;
    }
    PortalUser user;
    bool found = false;
    // A name that is not text names no account; the database is not asked.
    const ArchiveResult read =
        !form.allText() ? ArchiveResult{} : m_parts.database([&](CentralSession& database) {
            return ReadPortalUser(database, name, user, found);
        });
    if (!read.ok)
        return Unavailable(locale, "Not available", read.reason);
    // An unknown name and a wrong password get the same status and words and are both recorded, so
    // the message does not tell which account names exist.
    if (!found || !PasswordMatches(form.value("password"), user.passwordHash)) {
        m_loginLimit.recordFailure(name, request.peer, now);
        return LoginPage(kUnauthorized, locale, "The account name or the password is wrong.");
    }
    m_loginLimit.recordSuccess(name);
    PortalSession session;
    // Stores the hash that was just checked; handle compares it with the account's hash on each
    // later request.
    const CentralResult opened = m_sessions.open(user.name, user.passwordHash, now, session);
    if (!opened.ok)
        return Unavailable(locale, "Not available", opened.reason);
    PageReply reply = Redirect("/stores");
    reply.headers.emplace_back("Set-Cookie",
                               Cookie(kSessionCookie, session.token, "/", kSessionLifetimeSeconds));
    // The log-in token has done its work. The path must be /login again, or the browser would keep
    // the old cookie.
    reply.headers.emplace_back("Set-Cookie", Cookie(kLoginCookie, "", "/login", 0));
    return reply;
}

// Ends the session named by the cookie. Without a live session there is nothing to protect, so the
// token is not asked for and the reader still gets the cookie cleared and the log-in page.
PageReply PortalSite::logOut(const PageRequest& request, const PortalLocale& locale) {
    const std::string token = CookieValue(request.cookies, kSessionCookie);
    const std::optional<PortalSession> session = m_sessions.find(token, m_parts.now());
    const FormFields form(request.body);
    if (session && form.value("csrf") != session->csrfToken)
        return Message(kForbidden, locale, "Log out",
                       "The form was out of date. Please log out again.");
    m_sessions.close(token);
    PageReply reply = Redirect("/login");
    reply.headers.emplace_back("Set-Cookie", Cookie(kSessionCookie, "", "/", 0));
    return reply;
}

// Runs inside the database session that handle opened, with the account as just read, so a change
// to what the account may see counts from the next request. The frame carries the session's form
// token, which logOut expects back as csrf.
PageReply PortalSite::page(const PageRequest& request, const PortalLocale& locale,
                           const PortalUser& user, const PortalSession& session,
                           CentralSession& database) {
    PageFrame frame{{}, locale.language(), user.name, session.csrfToken, PortalPage::None};
    const FormFields fields(request.query);
    // Stands before the branches so that bytes that are not text reach no query; it covers the
    // helpers below too, since they parse the same query string again.
    if (!fields.allText())
        return Message(kBadRequest, locale, "Not text",
                       "The address holds bytes that are not UTF-8 text.");
    if (request.path == "/")
        return Redirect("/stores");
    if (request.path == "/health" || request.path == "/health.csv") {
        // Health comes from the program's latest snapshot, not from the database. Holding the
        // shared pointer keeps this snapshot alive while the reply is built, even if a newer one
        // takes its place.
        const std::shared_ptr<const ChainHealth> health = m_parts.health();
        if (request.path == "/health.csv")
            return Csv("health.csv", HealthBoardCsv(*health, user));
        frame.title = "Health";
        frame.current = PortalPage::Health;
        return Reply(200, kHtml, HtmlPage(frame, HealthBoardHtml(*health, user, locale)));
    }
    if (request.path == "/stores" || request.path == "/stores.csv") {
        LeagueView view;
        std::string reason;
        if (!ReadLeagueView(fields, UtcDate(m_parts.now()), view, reason))
            return Message(kBadRequest, locale, "Stores", reason);
        std::vector<LeagueRow> rows;
        ArchiveResult read = ReadStoreLeague(database, user, view.choice, rows);
        if (!read.ok)
            return Unavailable(locale, "Stores", read.reason);
        // Sorted before the two forms part, so the CSV has its rows in the same order as the table
        // on the page.
        SortLeague(rows, view.sort, view.descending);
        if (request.path == "/stores.csv")
            return Csv("stores-" + view.choice.from + "-" + view.choice.to + ".csv",
                       LeagueCsv(view, rows));
        // The regions and groups are only for the page's filter form, so the CSV has already
        // returned and does without this read.
        std::vector<std::string> regions;
        std::vector<std::string> groups;
        read = ReadStorePlaces(database, user, regions, groups);
        if (!read.ok)
            return Unavailable(locale, "Stores", read.reason);
        frame.title = "Stores";
        frame.current = PortalPage::Stores;
        return Reply(200, kHtml, HtmlPage(frame, LeagueHtml(view, rows, regions, groups, locale)));
    }
    // The helpers take the frame by value: each sets the title and the current page on its own
    // copy.
    if (request.path == "/store" || request.path == "/store.csv")
        return storePage(request, locale, user, frame, database);
    if (request.path == "/compare" || request.path == "/compare.csv")
        return comparePage(request, locale, user, frame, database);
    if (request.path == "/health/store" || request.path == "/health/store.csv")
        return storeHealthPage(request, locale, user, frame, database);
    // Only a reader with a session gets this far; without one an unknown path leads to the log-in
    // like the others.
    return Message(kNotFound, locale, "Not found", "There is no such page.");
}

// Refuses a store the account may not see (403) or that is not there (404); empty when it is
// the account's to see.
std::optional<PageReply> PortalSite::refusedStore(const std::string& store, const PortalUser& user,
                                                  const PortalLocale& locale,
                                                  CentralSession& database) {
    // The right is checked before the store is looked up: an account that may not see a store gets
    // the same 403 whether or not the store exists, and so cannot find out by trying names.
    if (!SeesStore(user, store))
        return Message(kForbidden, locale, "Store", "This account may not see that store.");
    bool exists = false;
    const ArchiveResult read = ReadStoreKnown(database, store, exists);
    if (!read.ok)
        return Unavailable(locale, "Store", read.reason);
    if (!exists)
        return Message(kNotFound, locale, "Store", "There is no such store.");
    return std::nullopt;
}

PageReply PortalSite::comparePage(const PageRequest& request, const PortalLocale& locale,
                                  const PortalUser& user, PageFrame frame,
                                  CentralSession& database) {
    CompareView view;
    std::string reason;
    if (!ReadCompareView(FormFields(request.query), UtcDate(m_parts.now()), view, reason))
        return Message(kBadRequest, locale, "Compare", reason);
    std::vector<ComparedStore> compared;
    for (const std::string& store : view.stores) {
        // Each store is checked before its figures are read, and the first one refused, or whose
        // read fails, ends the whole request: a comparison is not shown with a store left out.
        if (std::optional<PageReply> refused = refusedStore(store, user, locale, database))
            return *refused;
        ComparedStore figures{store, {}};
        const ArchiveResult read = ReadStorePeriod(database, store, view.period, figures.days);
        if (!read.ok)
            return Unavailable(locale, "Compare", read.reason);
        compared.push_back(std::move(figures));
    }
    if (request.path == "/compare.csv")
        return Csv("compare-" + view.period.from + "-" + view.period.to + ".csv",
                   CompareCsv(compared));
    // The stores the account may choose from are needed for the page's form only, so they are read
    // after the CSV has returned.
    std::vector<std::string> choosable;
    const ArchiveResult read = ReadSeenStores(database, user, choosable);
    if (!read.ok)
        return Unavailable(locale, "Compare", read.reason);
    frame.title = "Compare";
    frame.current = PortalPage::Compare;
    return Reply(200, kHtml, HtmlPage(frame, CompareHtml(view, choosable, compared, locale)));
}

PageReply PortalSite::storeHealthPage(const PageRequest& request, const PortalLocale& locale,
                                      const PortalUser& user, PageFrame frame,
                                      CentralSession& database) {
    const std::string store = FormFields(request.query).value("name");
    if (std::optional<PageReply> refused = refusedStore(store, user, locale, database))
        return *refused;
    std::vector<char> units;
    std::vector<RunColumn> runs;
    const ArchiveResult read = ReadRunHistory(database, store, units, runs);
    if (!read.ok)
        return Unavailable(locale, "Health", read.reason);
    // Nothing from the address gets into the file name, which Csv would not escape.
    if (request.path == "/health/store.csv")
        return Csv("runs.csv", RunHistoryCsv(store, runs));
    const std::shared_ptr<const ChainHealth> health = m_parts.health();
    // Stays null when the snapshot has no entry for the store, which can happen though the
    // database knows it; RunHistoryHtml is then given null. Otherwise it points into the snapshot,
    // so health must outlive the call below.
    const StoreHealthState* state = nullptr;
    for (const StoreHealthState& candidate : health->stores) {
        if (candidate.store == store)
            state = &candidate;
    }
    frame.title = "Health of " + store;
    frame.current = PortalPage::Health;
    // The order of the two encodings matters: QueryValue makes the name fit for an address, then
    // HtmlText makes the whole address fit for the attribute.
    return Reply(200, kHtml,
                 HtmlPage(frame, RunHistoryHtml(state, units, runs, locale) + "<p><a href=\"" +
                                     HtmlText("/health/store.csv?name=" + QueryValue(store)) +
                                     "\" download>Download this table as CSV</a></p>"));
}

// Serves two views of one store, a single day or a period, each as a page or as CSV. The address
// is read first because it names the store that refusedStore has to check before any figures are
// read.
PageReply PortalSite::storePage(const PageRequest& request, const PortalLocale& locale,
                                const PortalUser& user, PageFrame frame, CentralSession& database) {
    StoreView view;
    std::string reason;
    if (!ReadStoreView(FormFields(request.query), UtcDate(m_parts.now()), view, reason))
        return Message(kBadRequest, locale, "Store", reason);
    if (std::optional<PageReply> refused = refusedStore(view.store, user, locale, database))
        return *refused;
    ArchiveResult read;
    const bool csv = request.path == "/store.csv";
    frame.title = view.store;
    frame.current = PortalPage::Store;
    // view.day decides which part of the view counts: view.date for the single day, view.period
    // for the table of days below.
    if (view.day) {
        StoreDay day;
        if (read.ok)
            read = ReadStoreDay(database, view.store, view.date, day);
        if (!read.ok)
            return Unavailable(locale, "Store", read.reason);
        if (csv)
            return Csv("store-" + view.date + ".csv", StoreDayCsv(view, day));
        return Reply(200, kHtml, HtmlPage(frame, StoreDayHtml(view, day, locale)));
    }
    std::vector<PeriodDay> days;
    if (read.ok)
        read = ReadStorePeriod(database, view.store, view.period, days);
    if (!read.ok)
        return Unavailable(locale, "Store", read.reason);
    if (csv)
        return Csv("store-" + view.period.from + "-" + view.period.to + ".csv",
                   StorePeriodCsv(view, days));
    return Reply(200, kHtml, HtmlPage(frame, StorePeriodHtml(view, days, locale)));
}

} // namespace valdex
