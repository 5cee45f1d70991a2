// qor_config_update: creates the interface configuration file, or brings it up to date, from the interfaces that are
// connected now. No arguments; exit status 0 when the file was written, 1 to 5 for the step that failed.
#include <cstdio>

#include "config_update.hpp"

int main() { return qor::tools::runConfigUpdate(qor::tools::kSystemSteps, stdout); }
