#pragma once

#include <QString>

// The service the windows and `k48213ctl status` watch for an application folder.
//
// OPTIONS\INSTANCE_SERVICE_NAME names it once an operator has set it. Until then the key holds its
// built-in default, the program's title, which names no unit on this system; the service is then
// the unit the package installs for the folder: k48213 for the package's own folder
// (/var/lib/k48213), k48213@NAME for an instance's folder below it (/var/lib/k48213/NAME), and
// k48213 for any other folder, which install.sh's k48213.service is the service of.
// `configured` is the key's value, `folder` the application folder (AppDirectory()).
QString ServiceUnitName(const QString& configured, const QString& folder);

// The package's application folder and the unit it installs for it.
QString PackageServiceHome();
QString PackageServiceUnit();
