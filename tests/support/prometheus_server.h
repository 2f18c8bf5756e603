#pragma once

#include "unprivileged_process.h"

#include <string>
#include <sys/types.h>

namespace valdex::test {

// A Prometheus server of its own for a test: a temporary folder for its data, listening on
// 127.0.0.1 only, scraping one target and evaluating one rules file every second. The destructor
// stops it and removes the folder.
class PrometheusServer final {
  public:
    // target: "127.0.0.1:PORT" serving /metrics.
    PrometheusServer(const std::string& target, const std::string& rulesFile);
    ~PrometheusServer();
    PrometheusServer(const PrometheusServer&) = delete;
    PrometheusServer& operator=(const PrometheusServer&) = delete;

    bool ok() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }
    int port() const { return m_port; }
    // The end of its log, for a failure's message.
    std::string logTail() const;

  private:
    bool fail(const std::string& reason);

    std::string m_folder;
    int m_port = -1;
    pid_t m_pid = -1;
    std::string m_error;
};

} // namespace valdex::test
