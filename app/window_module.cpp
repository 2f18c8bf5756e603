#include "window_module.h"

#include "start_steps.h"

#include <QFileInfo>
#include <QLibrary>
#include <cstdio>

namespace valdex {
namespace {

using WindowEntry = int (*)(char** argv, const char* commandLine);

// The module is installed beside the executable.
QString ModulePath() {
    const QString executableFolder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    return executableFolder + QStringLiteral("/valdex4-window.so");
}

} // namespace

int RunWindowModule(char** argv, const std::string& commandLine) {
    QLibrary module(ModulePath());
    const auto entry = reinterpret_cast<WindowEntry>(module.resolve(kWindowEntry));
    if (entry == nullptr) {
        std::fprintf(stderr, "valdex4: the window cannot be loaded: %s\n",
                     module.errorString().toLocal8Bit().constData());
        return kWindowUnavailable;
    }
    return entry(argv, commandLine.c_str());
}

} // namespace valdex
