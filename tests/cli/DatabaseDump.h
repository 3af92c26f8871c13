#pragma once

#include "fixtures/DatabaseHost.h"

#include <QString>
#include <QStringList>

// Every row of every table of every database on a host, for telling whether a run changed
// anything at all: one line per row, "database.table: value | value | ...", tables in name order
// and rows sorted. SQLite: each *.sqlite file of the folder (a file that appears or goes shows
// too); PostgreSQL: each database of the server but the templates. Columns named in
// leaveOut (any letter case) are left out of the lines, for values that differ between two
// otherwise equal runs (audit time stamps).
QStringList DumpEveryDatabase(const fixtures::DatabaseHost& host, const QStringList& leaveOut = {});
