/*
 * Parses an update script's text into a list of actions. Lines are split at LF, a trailing CR is
 * dropped, and empty lines are skipped but still counted. Each line must start with a keyword from
 * the table, compared by prefix in order. Comment lines produce nothing. Every other keyword
 * appends an action carrying its type and line number, then reads its parameters and checks that
 * named archive items exist. The first failure stops the parse and is returned, leaving the
 * actions parsed so far in the script.
 */
#include "update_script.hpp"

#include <algorithm>

#include "execute_options.hpp"
#include "flasher_library.hpp"
#include "script_line.hpp"
#include "update_targets.hpp"

namespace qor::flasher {
namespace {

// Default timeout of WriteFile and WriteFlash, set before a line's own timeout= may replace it.
constexpr uint32_t kWriteTimeoutMs = 10000;

// Keywords in the order they are compared; 1 is a comment, the others ActionType. Empty lines never reach the table:
// runs of CR and LF are skipped before a line is read.
struct Keyword {
  std::string_view text;
  uint8_t type;
};
// The numbers 2 to 12 are cast straight to ActionType, so they must keep matching its values. The
// trailing blank keeps "ExecuteFile " from matching an "ExecuteFile2 " line. Keywords without
// parameters match any line they begin, so "StartFirmwareX" still counts as StartFirmware.
constexpr Keyword kKeywords[] = {
    {"//", 1},
    {"#", 1},
    {"--", 1},
    {"Target=", 2},
    {"WriteFile ", 3},
    {"ExecuteFile ", 4},
    {"ExecuteFile2 ", 5},
    {"StartFirmware", 6},
    {"StartBootLoader", 7},
    {"ReloadFpga", 8},
    {"DisableAutoActions", 9},
    {"WriteFlash", 10},
    {"Property_StartFirmware_Reset", 11},
    {"Property_StartFirmware_Set", 12},
};

uint32_t parseTarget(ScriptLine& line, UpdateAction& action) {
  // At most one host type per comma-separated entry: "Target=A,B" allows two.
  const size_t capacity = static_cast<size_t>(std::ranges::count(line.text(), ',')) + 1;
  // Unknown names are dropped without an error, and each character that starts no name, such as a
  // comma or blank, is stepped over one at a time. This parse never fails.
  while (!line.atEnd() && action.hostTypes.size() < capacity) {
    const std::string_view name = line.name();
    if (name.empty()) {
      line.moveTo(line.position() + 1);
      continue;
    }
    if (const auto hostType = targetHostType(name)) action.hostTypes.push_back(*hostType);
  }
  return 0;
}

// The value behind "key" anywhere on the line; the cursor stands at it. False when the key is not on the line.
bool seekValue(ScriptLine& line, std::string_view key) {
  // A plain search from the line's start, so the key may stand anywhere, even inside another
  // value, and its first occurrence wins.
  const size_t at = line.text().find(key);
  if (at == std::string_view::npos) return false;
  line.moveTo(at + key.size());
  return true;
}

uint32_t parseWriteFile(ScriptLine& line, const UpdateArchive& archive, UpdateAction& action) {
  action.timeoutMs = kWriteTimeoutMs;
  // Both keys must be on the line before either is read; their absence is reported at column 11,
  // just after "WriteFile ".
  if (line.text().find("source=") == std::string_view::npos ||
      line.text().find("destination=") == std::string_view::npos) {
    return lineError(line, static_cast<uint32_t>(std::string_view("WriteFile ").size() + 1), "WriteFile");
  }
  seekValue(line, "source=");
  const uint32_t sourceColumn = line.column();
  // The value stops at the first character that is not a letter, digit or one of + - . / _, such
  // as a blank or a quote.
  const std::string source(line.value());
  // Matched against the items' base names; of two items with one name, find returns the later.
  action.item = archive.find(source);
  if (action.item == nullptr) {
    const std::string what = "WriteFile source='" + source + "' not found";
    return lineError(line, sourceColumn, what.c_str(), kUpdateFileInconsistent);
  }
  seekValue(line, "destination=");
  action.destination = line.value();
  // timeout= is optional; when present it must be a decimal that fits 32 bits.
  if (seekValue(line, "timeout=")) {
    const auto timeout = line.unsignedNumber();
    if (!timeout) return syntaxError(line, "couldn't read WriteFile timeout");
    action.timeoutMs = *timeout;
  }
  return 0;
}

uint32_t parseReloadFpga(ScriptLine& line, UpdateAction& action) {
  line.skipBlanks();
  const uint32_t numberColumn = line.column();
  const std::string_view digits = line.take([](char c) { return c >= '0' && c <= '9'; });
  // The number must follow the keyword and any blanks directly; this message names only the line.
  if (digits.empty()) return fail(kUpdateFileSyntax, "syntax error (line=%u): no fpga number given", line.number());
  // Compared as text first: a number of any length is too big, never a smaller one.
  const std::string_view significant = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
  if (significant.size() > 3 || (significant.size() == 3 && significant > "255")) {
    return fail(kUpdateFileSyntax, "syntax error (line=%u, column=%u): number is too big", line.number(), numberColumn);
  }
  uint32_t fpga = 0;
  for (char digit : significant) fpga = fpga * 10 + static_cast<uint32_t>(digit - '0');
  action.fpga = static_cast<uint8_t>(fpga);
  // Every further parameter must be timeout=; anything else is an error at its column.
  for (line.skipBlanks(); !line.atEnd(); line.skipBlanks()) {
    if (!line.consume("timeout=")) return syntaxError(line, "ReloadFpga - unknown parameter");
    const auto timeout = line.unsignedNumber();
    if (!timeout) return lineError(line, line.column(), "couldn't read ReloadFpga timeout", kUpdateFileSyntax, "");
    action.timeoutMs = *timeout;
  }
  return 0;
}

uint32_t parseWriteFlash(ScriptLine& line, const UpdateArchive& archive, UpdateAction& action) {
  action.timeoutMs = kWriteTimeoutMs;
  // Parameters come in any order, separated by blanks. offset and timeout may repeat, with the
  // last value kept, while file may appear only once.
  for (line.skipBlanks(); !line.atEnd(); line.skipBlanks()) {
    if (line.consume("offset=")) {
      const auto offset = line.unsignedNumber();
      if (!offset) return lineError(line, line.column(), "couldn't read WriteFlash offset", kUpdateFileSyntax, "");
      action.offset = *offset;
    } else if (line.consume("timeout=")) {
      const auto timeout = line.unsignedNumber();
      if (!timeout) return lineError(line, line.column(), "couldn't read WriteFlash timeout", kUpdateFileSyntax, "");
      action.timeoutMs = *timeout;
    } else if (line.consume("file=")) {
      if (action.item != nullptr) return syntaxError(line, "WriteFlash - parameter 'file' already exists");
      const uint32_t column = line.column();
      const std::string file(line.value());
      action.item = archive.find(file);
      if (action.item == nullptr) {
        const std::string what = "WriteFlash file='" + file + "' not found";
        return lineError(line, column, what.c_str(), kUpdateFileInconsistent);
      }
    } else {
      return syntaxError(line, "WriteFlash - unknown parameter");
    }
  }
  // file is the one required parameter; offset= and timeout= are optional.
  if (action.item == nullptr) return syntaxError(line, "WriteFlash - parameter 'file' doesn't exist");
  return 0;
}

uint32_t parseParameters(ScriptLine& line, const UpdateArchive& archive, UpdateAction& action, UpdateScript& script) {
  switch (action.type) {
    case ActionType::Target:
      return parseTarget(line, action);
    case ActionType::WriteFile:
      return parseWriteFile(line, archive, action);
    case ActionType::ExecuteFile:
      return parseExecuteFile(line, action);
    case ActionType::ExecuteFile2:
      return parseExecuteFile2(line, action);
    case ActionType::ReloadFpga:
      return parseReloadFpga(line, action);
    case ActionType::WriteFlash:
      return parseWriteFlash(line, archive, action);
    // DisableAutoActions acts here on the script as a whole, which is why runAction does nothing
    // for it; its action has still been appended.
    case ActionType::DisableAutoActions:
      script.automaticActions = false;
      return 0;
    default:  // no parameters: the rest of the line is ignored
      return 0;
  }
}

uint32_t parseLine(std::string_view text, uint32_t number, const UpdateArchive& archive, UpdateScript& script) {
  // The line must begin with the keyword itself, with no leading blanks; the first table entry
  // that matches is taken.
  const auto keyword = std::ranges::find_if(kKeywords, [&](const Keyword& k) { return text.starts_with(k.text); });
  if (keyword == std::end(kKeywords)) {
    ScriptLine line(text, number);
    const std::string word(line.take(ScriptLine::isLetterOrDigit));
    // The reported word is the leading run of letters and digits, empty when the line starts with
    // anything else; the column is always 1.
    return fail(kUpdateFileUnknownAction, "'%s' at line=%u, column=%d", word.c_str(), number, 1);
  }
  // Comments return here, before any action is appended.
  if (keyword->type == 1) return 0;
  ScriptLine line(text, number);
  // Parameters start right after the keyword; for "Target=" that is the first name.
  line.moveTo(keyword->text.size());
  // Appended before its parameters are parsed, so a failing line still leaves its action in the
  // script.
  UpdateAction& action = script.actions.emplace_back();
  action.type = static_cast<ActionType>(keyword->type);
  action.line = number;
  return parseParameters(line, archive, action, script);
}

}  // namespace

uint32_t parseUpdateScript(std::string_view text, const UpdateArchive& archive, UpdateScript& script) {
  uint32_t number = 1;
  size_t position = 0;
  while (position < text.size()) {
    if (text[position] == '\r' || text[position] == '\n') {
      if (text[position] == '\n') ++number;
      ++position;
      continue;
    }
    // A line ends at LF or at the text's end; a CR inside a line stays part of it, and only a
    // final one is dropped.
    const size_t end = std::min(text.find('\n', position), text.size());
    std::string_view content = text.substr(position, end - position);
    if (content.ends_with('\r')) content.remove_suffix(1);
    if (uint32_t code = parseLine(content, number, archive, script)) return code;
    // position stops on the LF itself, so the skipping branch above counts it.
    position = end;
  }
  return 0;
}

}  // namespace qor::flasher
