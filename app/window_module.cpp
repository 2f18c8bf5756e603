#include "window_module.h"

#include "start_steps.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <cstdio>

namespace valdex {
namespace {

using WindowEntry = int (*)(char** argv, const char* commandLine);
using ReportEntry = int (*)(char** argv);
using StartProblemEntry = void (*)(char** argv, const char* text, const char* reason);

// The module beside the executable, as in the build folder, or else in the private library
// folder of an installation, VALDEX4_MODULE_DIR relative to the executable's folder.
QString ModulePath() {
    const QDir folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    QString beside = folder.filePath(QStringLiteral("valdex4-window.so"));
    if (QFileInfo::exists(beside))
        return beside;
    return QDir::cleanPath(
        folder.filePath(QStringLiteral(VALDEX4_MODULE_DIR "/valdex4-window.so")));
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

void ShowStartProblem(char** argv, const std::string& text, const std::string& reason) {
    const auto entry = reinterpret_cast<StartProblemEntry>(ResolveEntry(kStartProblemEntry));
    if (entry != nullptr)
        entry(argv, text.c_str(), reason.c_str());
}

} // namespace valdex
