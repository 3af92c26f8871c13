/*
 * Dispatches k48213ctl: RunCtl handles help, --home and --version itself, then finds the command
 * whose name matches the first remaining argument and runs it with the rest. commands() builds
 * every command afresh on each call, and the search stops at the first match. An exception a
 * command throws becomes exit status 1 after the log mirror is flushed, with an AppError's own
 * text preferred over what().
 */
#include "CommonFiles/cli/CtlProgram.h"

#include "CommonFiles/cli/ConfigCommand.h"
#include "CommonFiles/cli/ExplainCommand.h"
#include "CommonFiles/cli/HealthCommand.h"
#include "CommonFiles/cli/ImportCommand.h"
#include "CommonFiles/cli/LastRunCommand.h"
#include "CommonFiles/cli/LogMirror.h"
#include "CommonFiles/cli/RunsCommand.h"
#include "CommonFiles/cli/ShowWrittenCommand.h"
#include "CommonFiles/cli/StatusCommand.h"
#include "CommonFiles/cli/TestSourceCommand.h"
#include "CommonFiles/cli/TestTargetCommand.h"
#include "CommonFiles/foundation/AppError.h"
#include "CommonFiles/startup/ProgramEntryPoint.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

namespace {

// Usage on stdout with exit status 0, unlike badUsage, which writes it to stderr and returns 2.
int help() {
    std::fputs(CtlCommand::usageText(), stdout);
    std::fflush(stdout);
    return 0;
}

std::vector<std::unique_ptr<CtlCommand>> commands() {
    std::vector<std::unique_ptr<CtlCommand>> all;
    all.push_back(std::make_unique<ImportCommand>());
    all.push_back(std::make_unique<TestTargetCommand>());
    all.push_back(std::make_unique<TestSourceCommand>());
    all.push_back(std::make_unique<LastRunCommand>());
    all.push_back(std::make_unique<RunsCommand>());
    all.push_back(std::make_unique<ShowWrittenCommand>());
    all.push_back(std::make_unique<ExplainCommand>());
    all.push_back(std::make_unique<ConfigCommand>());
    all.push_back(std::make_unique<StatusCommand>());
    all.push_back(std::make_unique<HealthCommand>());
    return all;
}

} // namespace

int RunCtl(QStringList args) {
    // Asking for help wins over everything else on the line, a mistake included.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) return help();
    // --home may stand anywhere; the last one given counts.
    for (qsizetype homeAt = args.indexOf(QStringLiteral("--home")); homeAt >= 0;
         homeAt = args.indexOf(QStringLiteral("--home"))) {
        // A --home with nothing after it is bad usage, even when an earlier --home on the line was
        // complete.
        if (homeAt + 1 >= args.size()) return CtlCommand::badUsage(QStringLiteral("--home needs a folder"));
        // Written into the environment, so it overrides any K48213_HOME the caller had set.
        qputenv("K48213_HOME", args[homeAt + 1].toLocal8Bit());
        args.remove(homeAt, 2);
    }
    if (args.isEmpty()) return CtlCommand::badUsage(QStringLiteral("no command given"));
    const QString command = args.takeFirst();
    if (command == QLatin1String("help")) return help();
    if (command == QLatin1String("--version")) {
        if (!args.isEmpty()) return CtlCommand::badUsage(QStringLiteral("--version takes no arguments"));
        CtlCommand::out(VersionLine());
        return 0;
    }
    for (const auto& c : commands()) {
        if (c->name() != command) continue;
        try {
            return c->run(args);
        } catch (const std::exception& e) {
            // Flushed first, so log lines the command produced before failing come out ahead of
            // the error line.
            CtlCommand::mirror().flush();
            const auto* appError = dynamic_cast<const AppError*>(&e);
            CtlCommand::err(QStringLiteral("error: ") +
                            (appError ? appError->text() : QString::fromLocal8Bit(e.what())));
            return 1;
        }
    }
    return CtlCommand::badUsage(QStringLiteral("unknown command: ") + command);
}
