#pragma once

#include "config/config_values.h"
#include "platform/append_only_file.h"
#include "platform/clock.h"

#include <string>

namespace valdex {

// The run's own files: the activity log (log.all), kept while the settings ask for it (LOG_ALL),
// and the error text, which error.txt receives at the end of the run.
class RunFiles final {
  public:
    // settings: read at every write, so a log switched on or off in the settings takes effect
    // at once.
    RunFiles(const Clock& clock, const ConfigValues& settings)
        : m_clock(clock), m_settings(settings) {}

    // Opens the log and appends the start banner. A log that cannot be opened does not stop the
    // collection (the counts matter more): it is tried once, and the error text and standard
    // error say why it is missing.
    bool openLog();
    // Appends to the log when the settings ask for one, opening it first if need be.
    void log(const std::string& text);
    void closeLog() { m_logFile.close(); }

    // Appends to the error text; the text carries its own line end.
    void addError(const std::string& text) { m_errorText += text; }
    const std::string& errorText() const { return m_errorText; }
    // A new poll run's error text: empty, but for a log that could not be opened, which is
    // still missing.
    void startErrorText();
    // error.txt gets the error text, or "0" when there was nothing to report; a file that cannot
    // be written is told on standard error.
    void writeErrorFile();

  private:
    const Clock& m_clock;
    const ConfigValues& m_settings;
    std::string m_errorText;
    AppendOnlyFile m_logFile;
    bool m_logUnavailable = false;
};

} // namespace valdex
