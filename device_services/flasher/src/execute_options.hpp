// The parameters of the script lines that run a program on the device.
#pragma once

#include <cstdint>

#include "script_line.hpp"
#include "update_script.hpp"

namespace qor::flasher {

// "ExecuteFile <program> <arguments...> [timeout=<ms>]", the cursor behind the keyword.
uint32_t parseExecuteFile(ScriptLine& line, UpdateAction& action);
// "ExecuteFile2 <options>", the cursor behind the keyword (update_script.hpp lists the options).
uint32_t parseExecuteFile2(ScriptLine& line, UpdateAction& action);

}  // namespace qor::flasher
