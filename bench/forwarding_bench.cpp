// Forwards the unsent hours of many stores' archives at once to one private PostgreSQL server
// that syncs every commit, as a central server does; prints the rows, the wall time and the rows
// per second, then the same for one store alone.
#include "archive/central_archive.h"
#include "tests/support/postgres_server.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <latch>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace valdex;
using Clock = std::chrono::steady_clock;

constexpr int kStores = 20;
constexpr char kUnits = 16;
constexpr int kDaysPerUnit = 125;  // 3000 hours of each unit
constexpr Today kToday{2024, 365}; // 31 December 2024: label days 0 to 124 all lie in 2024

struct StoreRun {
    std::string store;
    std::string path;
    ArchiveResult result;
    ForwardReport report;
};

// Every hour of every unit, one collection a unit, in one run.
ArchiveResult Fill(CountArchive& archive) {
    std::int64_t run = 0;
    ArchiveResult result = archive.beginRun(0, run);
    for (char unit = 'a'; result.ok && unit < 'a' + kUnits; ++unit) {
        UnitCollection collection;
        collection.unit = unit;
        collection.outcome = {UnitResult::Saved};
        collection.today = kToday;
        for (int day = 0; day < kDaysPerUnit; ++day) {
            for (int hour = 0; hour < 24; ++hour)
                collection.hours.push_back({day, hour, (day * 24 + hour + unit) % 97, {}});
        }
        result = archive.saveUnit(run, collection);
    }
    return result;
}

// Opens and fills the archive of each store on a thread of its own, then, once every store is
// filled, forwards them all at once. Returns the wall time of the forwarding.
double ForwardAtOnce(std::vector<StoreRun>& stores, const std::string& uri) {
    std::latch filled(static_cast<std::ptrdiff_t>(stores.size()) + 1);
    std::latch go(1);
    std::vector<std::thread> threads;
    threads.reserve(stores.size());
    for (StoreRun& store : stores) {
        threads.emplace_back([&store, &filled, &go, &uri] {
            CountArchive archive;
            store.result = archive.open(store.path);
            if (store.result.ok)
                store.result = Fill(archive);
            filled.count_down();
            go.wait();
            if (store.result.ok)
                store.result =
                    ForwardUnsentHours(archive, {uri, store.store, "Europe/Berlin"}, store.report);
        });
    }
    filled.arrive_and_wait();
    const Clock::time_point started = Clock::now();
    go.count_down();
    for (std::thread& thread : threads)
        thread.join();
    return std::chrono::duration<double>(Clock::now() - started).count();
}

// Prints the figures of one forwarding; false when a store failed.
bool Report(const char* what, const std::vector<StoreRun>& stores, double seconds) {
    std::int64_t rows = 0;
    bool ok = true;
    for (const StoreRun& store : stores) {
        if (!store.result.ok) {
            std::fprintf(stderr, "%s: %s\n", store.store.c_str(), store.result.reason.c_str());
            ok = false;
        }
        rows += store.report.sent;
    }
    std::printf("%-22s %2zu stores  %8lld rows  %7.2f s  %9.0f rows/s\n", what, stores.size(),
                static_cast<long long>(rows), seconds, static_cast<double>(rows) / seconds);
    return ok;
}

std::vector<StoreRun> Stores(const std::string& folder, const std::string& prefix, int count) {
    std::vector<StoreRun> stores;
    for (int index = 0; index < count; ++index) {
        const std::string name = prefix + std::to_string(index);
        stores.push_back(
            {name, std::string(folder).append("/").append(name).append(".sqlite"), {}, {}});
    }
    return stores;
}

} // namespace

int main() {
    test::PostgresServer server(test::PostgresServer::Durability::Durable);
    if (!server.ok()) {
        std::fprintf(stderr, "%s\n", server.error().c_str());
        return 1;
    }
    std::string folder = (std::filesystem::temp_directory_path() / "valdex-fwd-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        std::fprintf(stderr, "cannot make a scratch folder\n");
        return 1;
    }
    std::printf("each store: %d units x %d hours; batches committed one by one, fsync on\n", kUnits,
                kDaysPerUnit * 24);

    std::vector<StoreRun> many = Stores(folder, "store-", kStores);
    const double manySeconds = ForwardAtOnce(many, server.uri());
    bool ok = Report("20 stores at once", many, manySeconds);

    std::vector<StoreRun> alone = Stores(folder, "alone-", 1);
    const double aloneSeconds = ForwardAtOnce(alone, server.uri());
    ok = Report("one store alone", alone, aloneSeconds) && ok;

    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return ok ? 0 : 1;
}
