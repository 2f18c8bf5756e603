#include "window_module.h"

#include "start_steps.h"

#include <QFileInfo>
#include <QLibrary>
#include <cstdio>

namespace valdex {
namespace {

using WindowEntry = int (*)(char** argv, const char* commandLine);
using ReportEntry = int (*)(char** argv);

// The module is installed beside the executable.
QString ModulePath() {
    const QString executableFolder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    return executableFolder + QStringLiteral("/valdex4-window.so");
}

// The module's entry of that name; null, with the reason on standard error, when the module or
// the entry cannot be loaded. The module stays loaded until the program ends.
QFunctionPointer ResolveEntry(const char* name) {
    QLibrary module(ModulePath());
    const QFunctionPointer entry = module.resolve(name);
    if (entry == nullptr)
        std::fprintf(stderr, "valdex4: the window cannot be loaded: %s\n",
                     module.errorString().toLocal8Bit().constData());
    return entry;
}

} // namespace

int RunWindowModule(char** argv, const std::string& commandLine) {
    const auto entry = reinterpret_cast<WindowEntry>(ResolveEntry(kWindowEntry));
    return entry == nullptr ? kWindowUnavailable : entry(argv, commandLine.c_str());
}

int RunReportModule(char** argv) {
    const auto entry = reinterpret_cast<ReportEntry>(ResolveEntry(kReportEntry));
    return entry == nullptr ? kWindowUnavailable : entry(argv);
}

} // namespace valdex
