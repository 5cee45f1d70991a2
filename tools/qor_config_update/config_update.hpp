// qor_config_update's work: the interface configuration file created, or brought up to date, from the interfaces
// connected now. Its steps are a table, so that each outcome can be played without hardware.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "qor_interface_list.h"

namespace qor::tools {

// Exit statuses.
enum ConfigUpdateStatus : int {
  kUpdated = 0,
  kListFailed = 1,
  kNoInterfaces = 2,
  kNoHostName = 3,
  kNoConfigFilePath = 4,
  kFileNotWritten = 5,
};

inline constexpr uint32_t kListRoom = 128;
// One more than the longest host name, so that a name of the full length fits with its terminator.
inline constexpr size_t kHostNameRoom = 65;
inline constexpr uint32_t kPathRoom = 256;

struct ConfigUpdateSteps {
  uint32_t (*listInterfaces)(uint32_t flags, uint32_t* count, void* list, uint32_t elementSize);
  int (*hostName)(char* name, size_t room);  // 0, or -1 with errno set
  uint32_t (*configFilePath)(char* path, uint32_t* size);
  int (*exists)(const char* path);  // 1 when the file exists
  uint32_t (*create)(const char* path, const char* hostName, uint32_t count, const Qor_InterfaceData_t* list);
  uint32_t (*update)(const char* path, const char* hostName, uint32_t count, const Qor_InterfaceData_t* list);
};

// The system's steps: the core library, gethostname, access and the XML library.
extern const ConfigUpdateSteps kSystemSteps;

// Runs the steps, reporting each on out (and a failed host name on standard error); returns the exit status.
int runConfigUpdate(const ConfigUpdateSteps& steps, FILE* out);

}  // namespace qor::tools
