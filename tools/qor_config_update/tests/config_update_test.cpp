// qor_config_update's six exit statuses, each with what it prints, and a file created on the first run and brought
// up to date on the second, through the XML library.
#include "config_update.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <pugixml.hpp>
#include <string>

#include "interface_record.hpp"
#include "qor_xml.h"

namespace qor::tools {
namespace {

// What the fake steps answer; one per test.
struct Script {
  // Nonzero makes the list step fail with this code.
  uint32_t listCode = 0;
  // The count reported back; the records are filled for at most kListRoom of them.
  uint32_t count = 1;
  bool hostFails = false;
  uint32_t pathCode = 0;
  std::string path = "/tmp/interfaces.xml";
  // Nonzero makes create and update fail with this code instead of writing.
  uint32_t writeCode = 0;
  // creates and updates count the write steps called since the script was last reset.
  int creates = 0;
  int updates = 0;
};
// The fake steps are plain function pointers with no state of their own, so they read this global;
// each test sets it before run().
Script script;

uint32_t fakeList(uint32_t, uint32_t* count, void* list, uint32_t elementSize) {
  // Checks that runConfigUpdate offers the full list room and 40-byte records.
  EXPECT_EQ(*count, kListRoom);
  EXPECT_EQ(elementSize, 40u);
  *count = script.count;
  auto* records = static_cast<Qor_InterfaceData_t*>(list);
  for (uint32_t i = 0; i < std::min(script.count, kListRoom); ++i) {
    records[i] = test::record(QOR_INTERFACE_CAN, 1, static_cast<uint8_t>(i + 1), 1, 58, 4711);
  }
  return script.listCode;
}
int fakeHost(char* name, size_t room) {
  if (script.hostFails) {
    // The errno lets perror in getHostName print a reason; that goes to standard error, not to the
    // memory stream, so this case expects no printed text.
    errno = ENAMETOOLONG;
    return -1;
  }
  snprintf(name, room, "bench-3");
  return 0;
}
uint32_t fakePath(char* path, uint32_t* size) {
  EXPECT_EQ(*size, kPathRoom);
  // snprintf cuts the path to the room offered and always terminates it.
  snprintf(path, *size, "%s", script.path.c_str());
  return script.pathCode;
}
// The XML library's own writes, unless the script makes them fail.
uint32_t fakeCreate(const char* path, const char* host, uint32_t count, const Qor_InterfaceData_t* list) {
  ++script.creates;
  // With writeCode 0 the real XML library writes the file, so the second test can read it back.
  return script.writeCode != 0 ? script.writeCode : Qor_Xml_InterfaceConfig_CreateConfigFile2(path, host, count, list);
}
uint32_t fakeUpdate(const char* path, const char* host, uint32_t count, const Qor_InterfaceData_t* list) {
  ++script.updates;
  return script.writeCode != 0 ? script.writeCode : Qor_Xml_InterfaceConfig_UpdateConfigFile(path, host, count, list);
}

constexpr ConfigUpdateSteps kFakeSteps = {fakeList,
                                          fakeHost,
                                          fakePath,
                                          [](const char* path) {
                                            // The file counts as existing when it can be opened
                                            // for reading.
                                            FILE* file = fopen(path, "r");
                                            if (file != nullptr) fclose(file);
                                            return file != nullptr ? 1 : 0;
                                          },
                                          fakeCreate,
                                          fakeUpdate};

// The status and what the run printed.
std::pair<int, std::string> run() {
  char* text = nullptr;
  size_t length = 0;
  // open_memstream collects what the run prints; text and length are only valid after fclose, and
  // the buffer must be freed.
  FILE* out = open_memstream(&text, &length);
  const int status = runConfigUpdate(kFakeSteps, out);
  fclose(out);
  std::string printed(text, length);
  free(text);
  return {status, printed};
}

TEST(ConfigUpdate, EachFailingStepEndsWithItsStatusAndText) {
  struct Case {
    const char* what;
    Script script;
    int status;
    const char* printed;
  };
  // Every case starts from a default Script, so all steps before the one it breaks succeed.
  Case cases[] = {
      {"the list fails", {}, kListFailed, "No Interfaces found !\nError 0x2000201\n"},
      {"no interface", {}, kNoInterfaces, "No Interfaces found !\n"},
      {"no host name", {}, kNoHostName, ""},
      {"no path", {}, kNoConfigFilePath, "Can not get config file path , Error 0x2000102\n"},
      {"not written",
       {},
       kFileNotWritten,
       "Create File : < /tmp/interfaces.xml > ...\nCan not create/update file < /tmp/interfaces.xml > , Error "
       "0x20B0005\n"},
  };
  // Each case then changes one field, making exactly its own step fail.
  cases[0].script.listCode = 0x2000201;
  cases[1].script.count = 0;
  cases[2].script.hostFails = true;
  cases[3].script.pathCode = 0x2000102;
  cases[4].script.writeCode = 0x20B0005;
  for (const Case& c : cases) {
    script = c.script;
    const auto [status, printed] = run();
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_EQ(printed, c.printed) << c.what;
  }
}

TEST(ConfigUpdate, CreatesTheFileOnTheFirstRunAndUpdatesItOnTheNext) {
  script = Script{};
  // A path that includes the process id, so the first run finds no file and creates it.
  script.path = "/tmp/config_update_" + std::to_string(getpid()) + ".xml";
  auto [status, printed] = run();
  EXPECT_EQ(status, kUpdated);
  EXPECT_EQ(printed, "Create File : < " + script.path + " > ...\nSuccess !\n");
  // The second run reports two interfaces, so the updated file must list two, not the one from the
  // first run.
  script.count = 2;
  std::tie(status, printed) = run();
  EXPECT_EQ(status, kUpdated);
  EXPECT_EQ(printed, "Update File : < " + script.path + " > ...\nSuccess !\n");
  pugi::xml_document file;
  ASSERT_TRUE(file.load_file(script.path.c_str()));
  // The host name from fakeHost must reach the file's Configuration element.
  EXPECT_STREQ(file.child("Interfaces").child("Configuration").child("Host").text().get(), "bench-3");
  size_t interfaces = 0;
  for (pugi::xml_node node : file.child("Interfaces").children("Interface")) {
    // Each listed interface is marked available, since both were reported on the latest run.
    EXPECT_STREQ(node.child("Available").text().get(), "1");
    ++interfaces;
  }
  EXPECT_EQ(interfaces, 2u);
  // script was reset on entry to this test, so these counts cover its two runs only: one create,
  // then one update.
  EXPECT_EQ(script.creates, 1);
  EXPECT_EQ(script.updates, 1);
}

}  // namespace
}  // namespace qor::tools
