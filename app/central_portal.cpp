#include "central_portal.h"

#include "archive/central_session.h"
#include "platform/clock.h"

#include <memory>
#include <mutex>
#include <vector>

namespace valdex {
namespace {

// Longer than any IPv6 address in text.
constexpr std::size_t kLongestAddress = 45;

// The client's address, which the login limit counts by. Behind the reverse proxy on this
// machine every request comes from a loopback address, so there the proxy's X-Real-IP names the
// client; from anywhere else the header is not believed.
std::string ClientAddress(const HttpRequest& request) {
    const bool loopback = request.peer.starts_with("127.") || request.peer == "::1";
    const std::string_view realIp = request.header("x-real-ip");
    if (loopback && !realIp.empty() && realIp.size() <= kLongestAddress)
        return std::string(realIp);
    return request.peer;
}

PageRequest PageRequestOf(const HttpRequest& request) {
    return {request.method,
            request.path,
            request.query,
            request.body,
            std::string(request.header("cookie")),
            std::string(request.header("accept-language")),
            ClientAddress(request)};
}

HttpReply HttpReplyOf(PageReply page) {
    return {page.status, std::move(page.contentType), std::move(page.body),
            std::move(page.headers)};
}

// The portal's connections to the central database, kept open between requests: logging in
// costs more than most pages' statements. A request takes an idle one, or opens one when none
// is idle, so there are never more than the requests at once; one that failed is closed.
class SessionPool final {
  public:
    SessionPool(CentralAddress address, std::chrono::seconds statementTimeout, int stopFd)
        : m_address(std::move(address)), m_statementTimeout(statementTimeout), m_stopFd(stopFd) {}

    // Runs the work on a session whose every wait ends by twice the statement time-out. A kept
    // session the server has closed meanwhile (a restart) is given up for a new one.
    ArchiveResult run(const std::function<ArchiveResult(CentralSession&)>& work) {
        if (std::unique_ptr<CentralSession> kept = take()) {
            kept->renewLimits(limits());
            ArchiveResult result = work(*kept);
            if (kept->usable()) {
                give(std::move(kept));
                return result;
            }
        }
        auto session = std::make_unique<CentralSession>(m_address, limits());
        ArchiveResult result = session->open();
        // The pages' statements are short: compiling them would take longer than running them.
        if (result.ok)
            result = session->run("SELECT set_config('jit', 'off', false)");
        if (!result.ok)
            return {false, session->where() + ": " + result.reason};
        result = work(*session);
        if (session->usable())
            give(std::move(session));
        return result;
    }

  private:
    SessionLimits limits() const {
        const auto allowed = 2 * m_statementTimeout;
        SessionLimits limits{std::chrono::steady_clock::now() + allowed, allowed, m_stopFd};
        limits.statementTimeout = m_statementTimeout;
        return limits;
    }

    std::unique_ptr<CentralSession> take() {
        const std::lock_guard lock(m_mutex);
        if (m_idle.empty())
            return nullptr;
        std::unique_ptr<CentralSession> session = std::move(m_idle.back());
        m_idle.pop_back();
        return session;
    }

    void give(std::unique_ptr<CentralSession> session) {
        const std::lock_guard lock(m_mutex);
        m_idle.push_back(std::move(session));
    }

    CentralAddress m_address;
    std::chrono::seconds m_statementTimeout;
    int m_stopFd;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<CentralSession>> m_idle;
};

} // namespace

PortalParts CentralPortalParts(const CentralSettings& settings, const HealthService& service,
                               int stopFd) {
    PortalParts parts;
    auto pool = std::make_shared<SessionPool>(
        *settings.database, std::chrono::seconds(settings.statementTimeoutSeconds), stopFd);
    parts.database = [pool](const std::function<ArchiveResult(CentralSession&)>& work) {
        return pool->run(work);
    };
    parts.health = [&service] { return service.newest(); };
    parts.now = [] { return SystemClock().now(); };
    return parts;
}

void RoutePortal(HttpServer& server, PortalSite& site) {
    for (const std::string& path : PortalSite::Paths()) {
        HttpRoute route{path, {"GET", "POST"}, false, true};
        server.route(route, [&site](const HttpRequest& request) {
            return HttpReplyOf(site.handle(PageRequestOf(request)));
        });
    }
}

} // namespace valdex
