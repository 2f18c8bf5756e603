/*
 * Starts the central program: it parses the command line, reads the settings, and then runs a
 * one-off command or the web service. The service runs on Qt's event loop, with a health service
 * that is refreshed at an interval and an HTTP server that answers from its newest result. A
 * termination signal ends the event loop, and its descriptor is also handed to the database
 * readers so that their waits end too.
 */
#include "app/central_calendar_command.h"
#include "app/central_health_source.h"
#include "app/central_portal.h"
#include "app/central_user_command.h"
#include "central/central_config.h"
#include "central/health_json.h"
#include "central/health_service.h"
#include "central/metrics_text.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/http_server.h"
#include "platform/regular_file_read.h"
#include "platform/termination_request.h"

#include <QCoreApplication>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kBadCommandLine = 2;

// Far more than any central.conf holds; a larger file is not one.
constexpr std::size_t kLargestConfig = std::size_t{64} * 1024;

int Fail(const std::string& reason) {
    std::fprintf(stderr, "valdex-central: %s\n", reason.c_str());
    return kFailed;
}

// Fills settings from the file first and applies the command line last, so that the command line
// acts on values already parsed. On failure reason is set and the caller must not use settings.
bool ReadSettings(const valdex::CentralCommand& command, valdex::CentralSettings& settings,
                  std::string& reason) {
    valdex::RegularFileText file;
    const valdex::FileResult read =
        valdex::ReadRegularFile(command.configPath, kLargestConfig, file);
    if (!read.ok) {
        reason = read.reason;
        return false;
    }
    const valdex::CentralResult parsed =
        valdex::ReadCentralConfig(command.configPath, file.text, settings);
    if (!parsed.ok) {
        reason = parsed.reason;
        return false;
    }
    valdex::ApplyCommandLine(command, settings);
    return true;
}

// The handlers hold a reference to service, so it must outlive the server. Each request asks for
// the newest health anew instead of keeping one from the time of routing.
void RouteHealth(valdex::HttpServer& server, const valdex::HealthService& service) {
    server.route("/metrics", [&service](const valdex::HttpRequest&) {
        const auto health = service.newest();
        return valdex::HttpReply{200,
                                 valdex::kMetricsContentType,
                                 valdex::MetricsText(*health, valdex::SystemClock().now()),
                                 {}};
    });
    server.route("/api/health", [&service](const valdex::HttpRequest&) {
        return valdex::HttpReply{
            200, "application/json", valdex::HealthJson(*service.newest()), {}};
    });
}

// Serves the health until SIGTERM or SIGINT.
int Serve(int argc, char** argv, const valdex::CentralSettings& settings,
          const std::string& configPath) {
    // Checked before anything is built, because the health reader and the portal's parts
    // dereference settings.database without a test of their own.
    if (!settings.database)
        return Fail(configPath + ": no database (database = URI)");
    // QCoreApplication keeps a reference to argc; as a parameter of this function it outlives the
    // application object.
    QCoreApplication application(argc, argv);
    valdex::TerminationRequest termination([] { valdex::QuitEventLoopSoon(); });
    if (!termination.installed())
        return Fail("cannot take the termination signals");

    // The order of these objects matters: they are destroyed in reverse, so the server goes before
    // the site and the health service that its routes refer to, and the termination request
    // outlasts them all.
    valdex::HealthService service(
        valdex::CentralHealthReader(settings, termination.closeRequestedFd()),
        std::chrono::seconds(settings.refreshSeconds), valdex::SystemClock().now());
    valdex::PortalSite site(
        valdex::CentralPortalParts(settings, service, termination.closeRequestedFd()));
    valdex::HttpBounds bounds;
    bounds.maxConnections = settings.maxConnections;
    valdex::HttpServer server(bounds);
    RouteHealth(server, service);
    valdex::RoutePortal(server, site);
    // Listening comes before service.start(), so an address that cannot be used ends the program
    // before the refreshes begin.
    const valdex::HttpResult listening = server.listen(settings.listen, settings.port);
    if (!listening.ok)
        return Fail(listening.reason);
    std::fprintf(stderr, "valdex-central: serving on %s port %d\n", settings.listen.c_str(),
                 server.port());
    service.start();
    application.exec();
    service.stop();
    return kDone;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> words(argv + 1, argv + argc);
    valdex::CentralCommand command;
    const valdex::CentralResult parsed = valdex::ParseCentralCommand(words, command);
    if (!parsed.ok) {
        std::fprintf(stderr, "valdex-central: %s\n%s", parsed.reason.c_str(),
                     valdex::CentralUsageText());
        return kBadCommandLine;
    }
    valdex::CentralSettings settings;
    std::string reason;
    // The settings are read for the one-off commands as well, so an unreadable configuration file
    // ends them even when --database is given.
    if (!ReadSettings(command, settings, reason))
        return Fail(reason);
    switch (command.kind) {
    case valdex::CentralCommandKind::Serve:
        break;
    case valdex::CentralCommandKind::CalendarSet:
    case valdex::CentralCommandKind::CalendarShow:
        return valdex::RunCalendarCommand(command, settings);
    case valdex::CentralCommandKind::UserAdd:
    case valdex::CentralCommandKind::UserPasswd:
    case valdex::CentralCommandKind::UserRemove:
    case valdex::CentralCommandKind::UserList:
        return valdex::RunUserCommand(command, settings);
    }
    // Qt is given the program's name only: every word is ours.
    int qtArgumentCount = 1;
    return Serve(qtArgumentCount, argv, settings, command.configPath);
}
