#include "central_portal.h"

#include "archive/central_session.h"
#include "platform/clock.h"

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

} // namespace

PortalParts CentralPortalParts(const CentralSettings& settings, const HealthService& service,
                               int stopFd) {
    PortalParts parts;
    const CentralAddress address = *settings.database;
    const auto statementTimeout = std::chrono::seconds(settings.statementTimeoutSeconds);
    parts.database = [address, statementTimeout,
                      stopFd](const std::function<ArchiveResult(CentralSession&)>& work) {
        const auto allowed = 2 * statementTimeout;
        SessionLimits limits{std::chrono::steady_clock::now() + allowed, allowed, stopFd};
        limits.statementTimeout = statementTimeout;
        CentralSession session(address, limits);
        const ArchiveResult opened = session.open();
        if (!opened.ok)
            return ArchiveResult{false, session.where() + ": " + opened.reason};
        return work(session);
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
