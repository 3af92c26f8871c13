// k48213ctl, the operators' command line: the commands are in CommonFiles/cli.
#include "CommonFiles/cli/ChartModule.h"
#include "CommonFiles/cli/CtlProgram.h"

int main(int argc, char** argv) {
    // A QCoreApplication, unless the command writes a chart: the chart module's application then.
    const std::unique_ptr<QCoreApplication> app = ChartModule::MakeApplication(argc, argv);
    return RunCtl(app->arguments().mid(1));
}
