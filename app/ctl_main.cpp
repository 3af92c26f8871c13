// k48213ctl, the operators' command line: the commands are in CommonFiles/cli.
#include "CommonFiles/cli/CtlProgram.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return RunCtl(app.arguments().mid(1));
}
