#include "window_module.h"

#include "start_steps.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <cstdio>

namespace valdex {
namespace {

using WindowEntry = int (*)(char** argv, const char* commandLine);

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
