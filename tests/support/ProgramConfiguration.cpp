/*
 * Prepares a configuration store as start-up would: the start-up keys, then CustomConfiguration's
 * tree, then the file path, without reading it.
 */
#include "tests/support/ProgramConfiguration.h"

#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "custom/CustomConfiguration.h"

void ProgramConfiguration::define(QTXConfiguration& config, const QString& file) {
    DefineStartupKeys(config);
    CustomConfiguration::DefineTree(config);
    config.setPath(file);
}
