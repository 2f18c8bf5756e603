/*
 * Writes a configuration into a fresh temporary folder, launches /usr/bin/prometheus on it through
 * StartProgram and polls over HTTP until the server is ready, has ended or runs out of time. The
 * constructor does all of this, and a failing step leaves its reason in m_error, which ok() tests.
 * m_folder and m_pid record what exists so far, so the destructor can clean up after a constructor
 * that returned early.
 */
#include "prometheus_server.h"

#include "http_client.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace valdex::test {
namespace {

constexpr auto kReadyTimeout = std::chrono::seconds(30);
constexpr auto kPollInterval = std::chrono::milliseconds(100);

// Both values go in verbatim. Prometheus resolves a relative rule path against the configuration
// file's folder, so rulesFile is best a full path.
std::string Configuration(const std::string& target, const std::string& rulesFile) {
    return "global:\n"
           "  scrape_interval: 1s\n"
           "  evaluation_interval: 1s\n"
           "rule_files:\n"
           "  - " +
           rulesFile +
           "\n"
           "scrape_configs:\n"
           "  - job_name: valdex-central\n"
           "    static_configs:\n"
           "      - targets: ['" +
           target + "']\n";
}

// Whether the server answers the path with 200 within two seconds.
bool Answers(int port, const std::string& path) {
    HttpClient client(port);
    return client.send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n") &&
           StatusOf(client.response(std::chrono::seconds(2))) == 200;
}

} // namespace

PrometheusServer::PrometheusServer(const std::string& target, const std::string& rulesFile) {
    m_folder = (std::filesystem::temp_directory_path() / "valdex-prometheus-XXXXXX").string();
    // mkdtemp fills in the X's in place; on failure the name is cleared so that the destructor
    // removes nothing.
    if (::mkdtemp(m_folder.data()) == nullptr) {
        m_folder.clear();
        fail("cannot make a folder");
        return;
    }
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Prometheus reads it.
    std::ofstream(m_folder + "/prometheus.yml") << Configuration(target, rulesFile);
    m_port = FreeLocalPort();
    ProgramAccount self; // Prometheus runs as whoever runs the test
    m_pid = StartProgram(self,
                         {"/usr/bin/prometheus", "--config.file=" + m_folder + "/prometheus.yml",
                          "--storage.tsdb.path=" + m_folder + "/data",
                          "--web.listen-address=127.0.0.1:" + std::to_string(m_port)},
                         m_folder + "/prometheus.log");
    if (m_pid < 0) {
        fail("cannot start prometheus");
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + kReadyTimeout;
    while (!Answers(m_port, "/-/ready")) {
        int status = 0;
        // This also catches a program that could not be executed, for which StartProgram still
        // returns a pid. The child is reaped here, so m_pid goes back to -1 to keep the destructor
        // from signalling a pid that may since belong to another process.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            fail("prometheus ended at start: " + logTail());
            return;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            fail("prometheus was not ready within 30 s: " + logTail());
            return;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

PrometheusServer::~PrometheusServer() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    if (!m_folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
}

std::string PrometheusServer::logTail() const {
    std::ifstream log(m_folder + "/prometheus.log");
    std::stringstream text;
    text << log.rdbuf();
    const std::string all = text.str();
    // Of a 2500-byte log, the bytes from 500 on are returned.
    return all.size() > 2000 ? all.substr(all.size() - 2000) : all;
}

bool PrometheusServer::fail(const std::string& reason) {
    if (m_error.empty())
        m_error = "private Prometheus server: " + reason;
    return false;
}

} // namespace valdex::test
