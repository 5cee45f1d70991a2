/*
 * Records errors in two places: the process-wide last code and text under the process lock, and,
 * for an entry that still has a context, the port's own copy under its general lock. The two
 * reporters format printf-style text into a fixed buffer, cutting it at the buffer's size, and
 * pass it to storeError. The getters rebuild "code - table text - stored text" from either record.
 * Every exported call catches any exception and returns through failedCall.
 */
#include "startup/error_store.hpp"

#include <syslog.h>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ports/port_table.hpp"
#include "qor_api.h"
#include "qor_shared/scoped_lock.hpp"
#include "startup/exported_call.hpp"

namespace qor::client {
namespace {

void copyText(char (&target)[QOR_ERROR_TEXT_SIZE], const char* text) {
  // A null text is stored as empty, and a longer text is cut at the buffer's size with its
  // terminator kept.
  snprintf(target, sizeof target, "%s", text ? text : "");
}

// Formats "0x%08X - <table text>[ - <stored text>]" into at most capacity bytes; returns the full length.
int formatDescription(char* out, size_t capacity, uint32_t code, const char* text) {
  // Code 0 gives "No Error." whatever text is stored.
  if (code == 0) return snprintf(out, capacity, "No Error.");
  if (text[0] != '\0')
    return snprintf(out, capacity, "0x%08X - %s - %s", code, Qor_Error_GetErrorDescription(code), text);
  return snprintf(out, capacity, "0x%08X - %s", code, Qor_Error_GetErrorDescription(code));
}

}  // namespace

uint32_t storeError(Qor_PortInfo_t* entry, uint32_t code, const char* text) {
  {
    // The process lock is released before the port's lock is taken, so this function never holds
    // both locks at once.
    SectionLock process(ClientInfo.lock);
    ClientInfo.lastErrorCode = code;
    copyText(ClientInfo.lastErrorText, text);
  }
  if (entry == nullptr) return code;
  // An entry whose context is already gone updates only the process record.
  if (portContext(*entry) != nullptr) {
    PortState& port = portState(*entry);
    SectionLock general(port.general);
    port.lastErrorCode = code;
    copyText(port.lastErrorText, text);
  }
  return code;
}

const char* describeCode(uint32_t code) {
  if (code == 0) return "no error";
  // Every code from 1 up to QOR_FIRMWARE_CODE_MAX shares one fixed text.
  if (code <= QOR_FIRMWARE_CODE_MAX) return "firmware error";
  return Qor_Error_GetErrorDescription(code);
}

}  // namespace qor::client

using namespace qor::client;

uint32_t Qor_Client_ErrorHandler(Qor_PortInfo_t* entry, uint32_t code, const char* format, ...) {
  char text[QOR_ERROR_TEXT_SIZE] = "";
  if (format != nullptr && format[0] != '\0') {
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
  }
  // The line carries the values, as the stored text does.
  if (entry != nullptr) syslog(LOG_DEBUG, "%s : %s (0x%X)\n", "Qor_Client_ErrorHandler", text, code);
  return storeError(entry, code, text);
}

extern "C" {

uint32_t Qor_ErrorHandler(uint32_t port, uint32_t code, const char* format, ...) try {
  char text[QOR_ERROR_TEXT_SIZE] = "";
  if (format != nullptr) {
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
  }
  // Only errors with no port and a non-empty text go to syslog at error level.
  if (port == QOR_NO_PORT && text[0] != '\0') syslog(LOG_ERR, "%s", text);
  // A handle that names no open port still updates the process record, and no error is raised for
  // the handle itself.
  PortRef ref = PortRef::acquire(port);
  return storeError(ref ? &ref.entry() : nullptr, code, text);
} catch (...) {
  return failedCall(port);
}

uint32_t Qor_GetLastErrorCode(void) try {
  return qor::underSection(ClientInfo.lock, [] { return ClientInfo.lastErrorCode; });
} catch (...) {
  return failedCall(QOR_NO_PORT);
}

const char* Qor_GetLastErrorDescription(void) try {
  // One buffer per thread: a caller's text is never overwritten by another thread.
  static thread_local char description[QOR_ERROR_TEXT_SIZE];
  // The lock is held while formatting, so the code and text read belong together.
  qor::SectionLock process(ClientInfo.lock);
  // A description longer than the buffer is cut.
  if (formatDescription(description, sizeof description, ClientInfo.lastErrorCode, ClientInfo.lastErrorText) < 0) {
    description[0] = '\0';
  }
  return description;
} catch (...) {
  return failedCall(QOR_NO_PORT, "");
}

uint32_t Qor_GetLastErrorByPortHandle(uint32_t port, uint32_t* code, uint32_t* size, char* text) try {
  PortRef ref = checkedPort(port);
  if (!ref) return QOR_ERR_API_INVALID_PORT_HANDLE;
  // A null text is allowed only with *size 0, which asks for the needed size. Formatting with
  // capacity 0 writes nothing and returns the full length. For example, a 30-character description
  // gives *size 31, and a second call with 31 gets the whole text.
  if (code == nullptr || size == nullptr || (text == nullptr && *size != 0)) {
    return Qor_Client_ErrorHandler(&ref.entry(), QOR_ERR_API_INVALID_PARAMETER, "invalid pointer");
  }
  PortState& context = ref.state();
  qor::SectionLock general(context.general);
  *code = context.lastErrorCode;
  const int length = formatDescription(text, *size, context.lastErrorCode, context.lastErrorText);
  *size = static_cast<uint32_t>(length) + 1;
  return 0;
} catch (...) {
  return failedCall(port);
}

const char* Qor_GetErrorDescription(uint32_t code) try { return describeCode(code); } catch (...) {
  return failedCall(QOR_NO_PORT, "");
}

}  // extern "C"
