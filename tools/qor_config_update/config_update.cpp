/*
 * Creates or updates the interface configuration file through a table of steps: list the
 * interfaces, read the host name, ask for the file's path, then create the file when it is missing
 * or update it when it is there. The first step that fails prints its error on out and returns its
 * own status; later steps do not run. kSystemSteps binds the table to the library and system
 * calls.
 */
#include "config_update.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "qor_api.h"
#include "qor_xml.h"

namespace qor::tools {
namespace {

int systemHostName(char* name, size_t room) { return gethostname(name, room); }

int systemExists(const char* path) { return access(path, F_OK) == 0 ? 1 : 0; }

// The host's name; 1 after reporting why there is none.
int getHostName(const ConfigUpdateSteps& steps, char* name, size_t room) {
  if (steps.hostName(name, room) != 0) {
    perror("gethostname");
    return 1;
  }
  // gethostname need not terminate a name that fills the buffer, so the last byte is forced to
  // NUL.
  name[room - 1] = '\0';
  return 0;
}

}  // namespace

const ConfigUpdateSteps kSystemSteps = {Qor_Interface_GetInterfaceList,
                                        systemHostName,
                                        Qor_InterfaceConfig_GetConfigFilePath,
                                        systemExists,
                                        Qor_Xml_InterfaceConfig_CreateConfigFile2,
                                        Qor_Xml_InterfaceConfig_UpdateConfigFile};

int runConfigUpdate(const ConfigUpdateSteps& steps, FILE* out) {
  static_assert(sizeof(Qor_InterfaceData_t) == 40);
  Qor_InterfaceData_t list[kListRoom] = {};
  uint32_t count = kListRoom;
  // Any nonzero code from the list step is a failure; count goes in as the room and comes back as
  // the number found.
  if (uint32_t code = steps.listInterfaces(0, &count, list, sizeof list[0])) {
    fprintf(out, "No Interfaces found !\nError 0x%X\n", code);
    return kListFailed;
  }
  // The step may report more interfaces than the list holds, but only the first kListRoom are
  // passed on.
  count = std::min(count, kListRoom);  // never more than the list holds
  if (count == 0) {
    fprintf(out, "No Interfaces found !\n");
    return kNoInterfaces;
  }
  char host[kHostNameRoom] = "";
  if (getHostName(steps, host, sizeof host) != 0) return kNoHostName;
  char path[kPathRoom] = {};
  uint32_t size = sizeof path;
  if (uint32_t code = steps.configFilePath(path, &size)) {
    fprintf(out, "Can not get config file path , Error 0x%X\n", code);
    return kNoConfigFilePath;
  }
  // The path is terminated in case the step filled the whole buffer.
  path[sizeof path - 1] = '\0';
  uint32_t code = 0;
  // exists returning 0 means create; any other value means update.
  if (steps.exists(path) == 0) {
    fprintf(out, "Create File : < %s > ...\n", path);
    code = steps.create(path, host, count, list);
  } else {
    fprintf(out, "Update File : < %s > ...\n", path);
    code = steps.update(path, host, count, list);
  }
  if (code != 0) {
    fprintf(out, "Can not create/update file < %s > , Error 0x%X\n", path, code);
    return kFileNotWritten;
  }
  fprintf(out, "Success !\n");
  return kUpdated;
}

}  // namespace qor::tools
