/*
 * Loads the chart module at most once per process and gives k48213ctl its application object and
 * SVG writer. load tries Candidates in order and keeps the first library whose build string
 * matches this program's and that exports both entry points. Every reason a candidate failed is
 * collected into one error message. MakeApplication loads the module only when the command line
 * asks for SVG, and otherwise builds a plain QCoreApplication; WriteSvg reports load's error when
 * there is no writer.
 */
#include "CommonFiles/cli/ChartModule.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <cstring>

namespace {

using MakeApplicationFn = QCoreApplication* (*)(int*, char**);
using WriteSvgFn = bool (*)(const ChartModel*, const QString*, QString*);
using BuildFn = const char* (*)();

struct Loaded {
    bool tried = false;
    QString error; // why it is not loaded
    MakeApplicationFn makeApplication = nullptr;
    WriteSvgFn writeSvg = nullptr;
    // Kept loaded for the life of the process: the application object comes from it.
    QLibrary* library = nullptr;
};

// The outcome of the first load, success or failure, is kept in a function-local static and reused
// for the rest of the process.
Loaded& loaded() {
    static Loaded l;
    return l;
}

// The module of another build would read the chart with another layout.
QByteArray thisBuild() {
    // The build string followed by the sizes of ChartModel and ChartSeries. A module compiled with
    // a different layout of either type gives a different string and is refused.
    return QByteArray(K48213_CHART_BUILD) + ' ' + QByteArray::number(qulonglong(sizeof(ChartModel))) + ' ' +
           QByteArray::number(qulonglong(sizeof(ChartSeries)));
}

Loaded& load() {
    Loaded& l = loaded();
    // A failed load is not retried, so later calls see the same error.
    if (l.tried) return l;
    l.tried = true;
    QStringList why;
    for (const QString& path : ChartModule::Candidates()) {
        if (!QFileInfo::exists(path)) continue;
        auto* library = new QLibrary(path);
        if (!library->load()) {
            why.append(library->errorString());
            delete library;
            continue;
        }
        const auto build = reinterpret_cast<BuildFn>(library->resolve("k48213_chart_module_build"));
        if (!build || QByteArray(build()) != thisBuild()) {
            why.append(QDir::toNativeSeparators(path) +
                       QStringLiteral(" belongs to another build of k48213"));
            // A module from another build is unloaded, and the next candidate is tried.
            library->unload();
            delete library;
            continue;
        }
        l.makeApplication = reinterpret_cast<MakeApplicationFn>(library->resolve("k48213_chart_application"));
        l.writeSvg = reinterpret_cast<WriteSvgFn>(library->resolve("k48213_chart_write_svg"));
        // Both entry points must resolve; keeping the library pointer keeps the library loaded.
        if (l.makeApplication && l.writeSvg) {
            l.library = library;
            return l;
        }
        why.append(QDir::toNativeSeparators(path) + QStringLiteral(" is not the chart module"));
        l.makeApplication = nullptr;
        l.writeSvg = nullptr;
    }
    // No candidate file existed at all, so the message lists where it looked.
    if (why.isEmpty()) {
        QStringList places;
        for (const QString& path : ChartModule::Candidates())
            places.append(QDir::toNativeSeparators(path));
        why.append(QStringLiteral("the chart module is not installed (looked for ") +
                   places.join(QStringLiteral(", ")) + QLatin1Char(')'));
    }
    l.error = why.join(QStringLiteral("; "));
    return l;
}

} // namespace

QStringList ChartModule::Candidates() {
    // Beside the program: found without an application object, which may not exist yet.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    QStringList out;
    // canonicalFilePath is empty when the link cannot be resolved, which leaves only the install
    // folder as a candidate.
    if (!program.isEmpty()) out.append(QFileInfo(program).dir().filePath(QLatin1String(FileName)));
    out.append(QDir(QStringLiteral(K48213_MODULE_DIR)).filePath(QLatin1String(FileName)));
    // When the program runs from the install folder, both entries name the same file.
    out.removeDuplicates();
    return out;
}

bool ChartModule::Wanted(int argc, char** argv) {
    // Only an exact --svg argument counts; argv[0] is skipped.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--svg") == 0) return true;
    return false;
}

std::unique_ptr<QCoreApplication> ChartModule::MakeApplication(int& argc, char** argv) {
    if (Wanted(argc, argv)) {
        if (const Loaded& l = load(); l.makeApplication)
            return std::unique_ptr<QCoreApplication>(l.makeApplication(&argc, argv));
    }
    // Used both when no chart is wanted and when the module gave no application function.
    return std::make_unique<QCoreApplication>(argc, argv);
}

bool ChartModule::WriteSvg(const ChartModel& model, const QString& path, QString& error) {
    const Loaded& l = load();
    if (!l.writeSvg) {
        error = l.error;
        return false;
    }
    return l.writeSvg(&model, &path, &error);
}
