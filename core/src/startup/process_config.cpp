/*
 * Reads the process configuration file into the shared LinuxCfg record and later releases its
 * texts. loadProcessConfig resolves the path and reads the whole file through readConfigText,
 * which turns away anything that is no regular file or exceeds 1 MiB. It then hands the text to
 * inih's ini_parse_string with rdCfghandler as the per-key callback. The handler strdups each
 * known key's value into LinuxCfg, which owns those texts until freeProcessConfig frees them and
 * nulls the pointers.
 */
#include "startup/process_config.hpp"

#include <fcntl.h>
#include <ini.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>

#include "qor_regular_file.hpp"

namespace {

// A key given twice keeps the later value.
void replaceText(char*& field, const char* value) {
  // Freeing first keeps a repeated key from leaking the earlier copy.
  free(field);
  field = strdup(value);
}

// Lets the load log print a key the file never set.
const char* orNull(const char* text) { return text ? text : "(null)"; }

// Far larger than any configuration: such a file is refused rather than read.
constexpr size_t kMaxConfigSize = 1 << 20;

// The text of a regular file of sensible size, else nothing (and why in the log).
std::optional<std::string> readConfigText(const char* path) {
  // The limit is 1 << 20 = 1048576 bytes.
  qor::RegularFileText file = qor::readRegularFile(path, kMaxConfigSize);
  using Outcome = qor::RegularFileText::Outcome;
  switch (file.outcome) {
    case Outcome::Read:
      return std::move(file.text);
    // Nothing is logged here; the caller's "Can't load" line covers a file that cannot be opened.
    case Outcome::CannotOpen:
      break;
    case Outcome::NotRegular:
      syslog(LOG_ERR, "'%s' is no regular file\n", path);
      break;
    case Outcome::TooLarge:
      syslog(LOG_ERR, "'%s' is larger than %ld bytes\n", path, static_cast<long>(kMaxConfigSize));
      break;
    case Outcome::CannotRead:
      // Restored so that %m prints the read error that readRegularFile recorded.
      errno = file.error;
      syslog(LOG_ERR, "could not read '%s': %m\n", path);
      break;
  }
  return std::nullopt;
}

}  // namespace

// Returns 1 for a key it stored and 0 for any other key.
int rdCfghandler(void* user, const char* section, const char* name, const char* value) {
  auto* config = static_cast<Qor_LinuxCfg_t*>(user);
  auto is = [&](const char* s, const char* n) { return strcmp(section, s) == 0 && strcmp(name, n) == 0; };
  if (is("protocol", "version")) {
    // A value that is no number stores 0.
    config->version = static_cast<int32_t>(strtol(value, nullptr, 10));
  } else if (is("user", "name")) {
    replaceText(config->name, value);
  } else if (is("DIRECORIES", "installDir")) {  // the section is spelled so
    replaceText(config->installDir, value);
  } else if (is("DIRECORIES", "cyclorDir")) {
    replaceText(config->cyclorDir, value);
  } else if (is("FILES", "deviceCfg")) {
    replaceText(config->deviceCfg, value);
  } else if (is("FILES", "settings")) {
    replaceText(config->settings, value);
  } else {
    return 0;
  }
  return 1;
}

namespace qor::client {

void loadProcessConfig(const char* path) {
  char resolved[PATH_MAX];
  // A file that cannot be resolved cannot be opened either.
  std::optional<std::string> text;
  if (realpath(path, resolved) != nullptr) text = readConfigText(resolved);
  // Only a negative inih result fails the load. A positive one, the line of the first key the
  // handler refused, still counts as loaded, with the keys stored so far.
  if (!text || ini_parse_string(text->c_str(), rdCfghandler, &LinuxCfg) < 0) {
    syslog(LOG_ERR, "Can't load '%s'\n", path);
    return;
  }
  syslog(LOG_INFO, "Config loaded from '%s': IPversion=%d, name=%s , \t\t\t\tModulPath =%s , settings file = %s\n",
         resolved, LinuxCfg.version, orNull(LinuxCfg.name), orNull(LinuxCfg.installDir), orNull(LinuxCfg.settings));
}

// Nulling the pointers lets a later load or a second free run without touching freed memory.
void freeProcessConfig() {
  for (char** text :
       {&LinuxCfg.name, &LinuxCfg.installDir, &LinuxCfg.cyclorDir, &LinuxCfg.deviceCfg, &LinuxCfg.settings}) {
    free(*text);
    *text = nullptr;
  }
}

}  // namespace qor::client
