#pragma once

#include "archive/central_session.h"
#include "central/chain_health.h"
#include "central/login_limit.h"
#include "central/portal_sessions.h"
#include "central/portal_users.h"
#include "html_text.h"
#include "portal_locale.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace valdex {

// One request to the portal as the HTTP server hands it on.
struct PageRequest {
    std::string method; // "GET" or "POST"
    std::string path;
    std::string query; // as sent, percent-encoded
    std::string body;  // a POST's form, as sent
    std::string cookies;
    std::string acceptLanguage;
    std::string peer; // the client's address
};

struct PageReply {
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// What the portal works with, given by the program: the central database (a function that opens
// a session, runs the work on it and closes it), the newest health, the clock.
struct PortalParts {
    std::function<ArchiveResult(const std::function<ArchiveResult(CentralSession&)>&)> database;
    std::function<std::shared_ptr<const ChainHealth>()> health;
    std::function<CalTime()> now;
};

// The head-office portal: the log-in, the pages and their CSV. Every page needs a session: its
// account is read again from the database on each request, so a changed password or a removed
// account ends it at once, and every figure is read for the stores that account sees only.
// Safe to call from several threads at once.
class PortalSite final {
  public:
    explicit PortalSite(PortalParts parts);

    // The paths it answers, for the server's routes.
    static std::vector<std::string> Paths();

    PageReply handle(const PageRequest& request);

  private:
    PageReply logIn(const PageRequest& request, const PortalLocale& locale);
    PageReply logOut(const PageRequest& request, const PortalLocale& locale);
    PageReply page(const PageRequest& request, const PortalLocale& locale, const PortalUser& user,
                   const PortalSession& session, CentralSession& database);

    std::optional<PageReply> refusedStore(const std::string& store, const PortalUser& user,
                                          const PortalLocale& locale, CentralSession& database);
    PageReply comparePage(const PageRequest& request, const PortalLocale& locale,
                          const PortalUser& user, PageFrame frame, CentralSession& database);
    PageReply storeHealthPage(const PageRequest& request, const PortalLocale& locale,
                              const PortalUser& user, PageFrame frame, CentralSession& database);
    PageReply storePage(const PageRequest& request, const PortalLocale& locale,
                        const PortalUser& user, PageFrame frame, CentralSession& database);

    PortalParts m_parts;
    PortalSessions m_sessions;
    LoginLimit m_loginLimit;
};

} // namespace valdex
