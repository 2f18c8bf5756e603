#pragma once

#include <string>

namespace valdex {

// The operator's window lives in a module of its own, so that an unattended run never loads Qt's
// widget, GUI and font libraries. Loads it from beside the executable, or from the installation's
// private library folder, and runs the window with the program's words; returns the exit status.
// A module that cannot be loaded is reported on standard error and gives kWindowUnavailable.
int RunWindowModule(char** argv, const std::string& commandLine);

// Loads the module and runs the reports window alone; returns the exit status.
int RunReportModule(char** argv);

// Loads the module and tells in a message box why the program cannot start, with the system's
// reason beside it. Without the module only standard error has told it.
void ShowStartProblem(char** argv, const std::string& text, const std::string& reason);

// The names of the module's entries: int (char** argv, const char* commandLine),
// int (char** argv) and void (char** argv, const char* text, const char* reason).
inline constexpr const char* kWindowEntry = "valdex4_run_window";
inline constexpr const char* kReportEntry = "valdex4_run_report";
inline constexpr const char* kStartProblemEntry = "valdex4_show_start_problem";

} // namespace valdex
