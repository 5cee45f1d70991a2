/*
 * Parses the remainder of an ExecuteFile or ExecuteFile2 script line into an UpdateAction: the
 * program, an argument block of NUL-terminated words, a time-out and, for ExecuteFile2, its
 * options. Both parsers start the time-out at the default before reading. ExecuteFile treats
 * everything up to the first "timeout=" as the command. ExecuteFile2 reads blank-separated options
 * in any order, and its args option, which must appear exactly once, supplies the command. Every
 * failure comes back as a syntax error for the script line.
 */
#include "execute_options.hpp"

#include <string>

namespace qor::flasher {
namespace {

// Used whenever the line gives no timeout of its own.
constexpr uint32_t kExecuteTimeoutMs = 30000;

// The program is the first word; every further word, with its NUL, goes into the argument block.
void splitCommand(std::string_view command, UpdateAction& action) {
  // Example: " prog a  b" gives program "prog" and arguments "a\0b\0"; a blank-only command leaves
  // the program empty and adds no arguments.
  ScriptLine words(command, 0);
  words.skipBlanks();
  action.program = words.take([](char c) { return !ScriptLine::isBlank(c); });
  for (words.skipBlanks(); !words.atEnd(); words.skipBlanks()) {
    const std::string_view argument = words.take([](char c) { return !ScriptLine::isBlank(c); });
    action.arguments.insert(action.arguments.end(), argument.begin(), argument.end());
    action.arguments.push_back('\0');
  }
}

uint32_t readTimeout(ScriptLine& line, UpdateAction& action, const char* what, const char* separator) {
  // Reads an unsigned number at the current position; on failure the error names the column where
  // the line then stands.
  const auto timeout = line.unsignedNumber();
  if (!timeout) return lineError(line, line.column(), what, kUpdateFileSyntax, separator);
  action.timeoutMs = *timeout;
  return 0;
}

// fileName_stderr / fileName_stdout: ="<device file name>".
uint32_t readFileName(ScriptLine& line, std::string& file, const char* duplicateText) {
  // A duplicate is detected by a non-empty name, so a given but empty ="" name does not block a
  // later one.
  if (!file.empty()) return syntaxError(line, duplicateText);
  if (!line.consume("=")) return lineError(line, line.column(), "character = expected");
  if (!line.consume("\"")) return lineError(line, line.column(), "character \" expected");
  const std::string_view name = line.value();
  if (!line.consume("\"")) return lineError(line, line.column(), "character \" not found");
  file = name;
  return 0;
}

uint32_t readArgs(ScriptLine& line, UpdateAction& action, bool& argsGiven) {
  if (argsGiven) return syntaxError(line, "ExecuteFile2 - parameter args already exists");
  if (!line.consume("=")) return syntaxError(line, "ExecuteFile2 - no args '=' character");
  if (!line.consume("\"")) return syntaxError(line, "ExecuteFile2 - no args start mark");
  // The value runs to the next quote with no escaping, so a quote cannot appear inside args.
  const size_t close = line.text().find('"', line.position());
  if (close == std::string_view::npos) return syntaxError(line, "ExecuteFile2 - no args end mark");
  // Split like an ExecuteFile command: the first word becomes the program, the rest the arguments.
  splitCommand(line.text().substr(line.position(), close - line.position()), action);
  // Continues past the closing quote.
  line.moveTo(close + 1);
  argsGiven = true;
  return 0;
}

uint32_t readOption(ScriptLine& line, std::string_view option, UpdateAction& action, bool& argsGiven) {
  ExecuteOptions& options = action.execute;
  if (option == "args") return readArgs(line, action, argsGiven);
  if (option == "timeout") {
    constexpr char kWhat[] = "couldn't read ExecuteFile2 timeout";
    if (!line.consume("=")) return lineError(line, line.column(), kWhat, kUpdateFileSyntax, "");
    return readTimeout(line, action, kWhat, "");
  }
  if (option == "reInitDelayTime" || option == "responseTimeout") {
    const bool delay = option == "reInitDelayTime";
    const char* what =
        delay ? "couldn't read ExecuteFile2 reInitDelayTime" : "couldn't read ExecuteFile2 responseTimeout";
    // The column is taken after the optional "=", so an error points at where the value should
    // start.
    const bool assigned = line.consume("=");
    const uint32_t column = line.column();
    const auto value = assigned ? line.signedNumber() : std::nullopt;
    // A delay is a time to sleep: a negative one is no delay the script can mean.
    if (!value || (delay && *value < 0)) return lineError(line, column, what, kUpdateFileSyntax, "");
    (delay ? options.reInitDelayMs : options.responseTimeout) = *value;
    return 0;
  }
  if (option == "fileName_stderr") {
    return readFileName(line, options.stderrFile, "ExecuteFile2 - parameter fileName_stderr already exists");
  }
  if (option == "fileName_stdout") {
    return readFileName(line, options.stdoutFile, "ExecuteFile2 - parameter fileName_stdout already exists");
  }
  // A flag takes no value: naming it sets its bool, and naming it again changes nothing.
  const std::pair<std::string_view, bool*> flags[] = {
      {"ignoreErrors", &options.ignoreErrors},
      {"warnOnErrors", &options.warnOnErrors},
      {"noReturn", &options.noReturn},
      {"stderrInErrorMsg", &options.stderrInErrorMessage},
      {"stdoutInErrorMsg", &options.stdoutInErrorMessage},
      {"stderrInWarningMsg", &options.stderrInWarningMessage},
      {"stdoutInWarningMsg", &options.stdoutInWarningMessage},
  };
  for (const auto& [name, flag] : flags) {
    if (option == name) {
      *flag = true;
      return 0;
    }
  }
  // Any other name, including a misspelled flag, ends the parse.
  return syntaxError(line, "ExecuteFile2 - unknown parameter");
}

}  // namespace

uint32_t parseExecuteFile(ScriptLine& line, UpdateAction& action) {
  action.timeoutMs = kExecuteTimeoutMs;
  // The search covers the rest of the line, so the first "timeout=", even inside an argument, ends
  // the command. Example: "prog a timeout=500" gives program "prog", arguments "a\0" and 500 ms.
  const size_t timeoutAt = line.text().find("timeout=", line.position());
  const size_t commandEnd = timeoutAt == std::string_view::npos ? line.text().size() : timeoutAt;
  splitCommand(line.text().substr(line.position(), commandEnd - line.position()), action);
  // A command with no program word is rejected.
  if (action.program.empty()) return syntaxError(line, "ExecuteFile");
  if (timeoutAt == std::string_view::npos) return 0;
  // Moves just past "timeout=", so the number must follow immediately.
  line.moveTo(timeoutAt + std::string_view("timeout=").size());
  return readTimeout(line, action, "couldn't read ExecuteFile timeout", " ");
}

uint32_t parseExecuteFile2(ScriptLine& line, UpdateAction& action) {
  action.timeoutMs = kExecuteTimeoutMs;
  bool argsGiven = false;
  for (line.skipBlanks(); !line.atEnd(); line.skipBlanks()) {
    const std::string_view option = line.name();
    // A name must end at a character that is not a letter or digit: "args=" and "noReturn" do, "no-Return" does not.
    if (option.empty() || (!line.atEnd() && ScriptLine::isLetterOrDigit(line.peek()))) {
      return syntaxError(line, "ExecuteFile2 - unknown parameter");
    }
    if (uint32_t code = readOption(line, option, action, argsGiven)) return code;
  }
  // Without args there is no program to run.
  if (!argsGiven) return syntaxError(line, "ExecuteFile2 - parameter args doesn't exist");
  return 0;
}

}  // namespace qor::flasher
