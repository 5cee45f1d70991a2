/*
 * Makes the 95xx library usable. bindPxi95xx loads it, requires library and driver versions of at
 * least 1.00, and binds the five board functions by name, filling the caller's set only when all
 * of them resolve. Any failure after loading unloads the library again and leaves the set empty.
 * pxi95xxResultText and pxi95xxCallFailed turn a signed library result into text for a PathStatus.
 */
#include "pxi95xx_library.hpp"

#include <syslog.h>

#include <cerrno>
#include <cstring>

#include "qor_error_codes.h"

namespace qor::daemon {
namespace {

// Versions are major times 100 plus minor, so 100 is 1.00.
constexpr uint32_t kMinimumVersion = 100;  // 1.00, for the library and the driver

struct ResultText {
  int32_t result;
  const char* text;
};

// Searched linearly, so the order of entries does not matter.
constexpr ResultText kResultTexts[] = {
    {0, "no error"},
    {-1, "DLL call failed"},
    {-2, "transfer count mismatch"},
    {-3, "transfer data mismatch"},
    {-4, "no data transfer"},
    {-10, "bad parameter"},
    {-11, "bad test command"},
    {-20, "no board found"},
    {-30, "memory allocation failed"},
    {-40, "no DMA channel found"},
    {-50, "driver error"},
};

template <class Function>
bool bindNamed(LoadedLibrary& library, const char* name, Function*& function) {
  if (bindFunction(library, name, function)) return true;
  syslog(LOG_ERR, "%s:%d : Error %s on 'dlsym'\n", "bindPxi95xx", __LINE__, library.error().c_str());
  return false;
}

// For example, version 99 reads "version 0.99 found, but version 1.00 or higher expected".
PathStatus versionTooOld(uint32_t code, const char* what, uint32_t version) {
  return pathError(code, "invalid %s version (version %d.%02d found, but version %d.%02d or higher expected)", what,
                   version / 100, version % 100, 1, 0);
}

}  // namespace

PathStatus bindPxi95xx(LoadedLibrary& library, uint32_t libraryVersion, uint32_t driverVersion,
                       Pxi95xxFunctions& functions) {
  functions = {};
  if (!library.load()) {
    return pathError(QOR_ERR_PXI95XX_LOAD, "unable to load '%s', 'LoadLibrary' failed with ErrorCode '%d' - %s",
                     library.fileName(), ENOENT, library.error().c_str());
  }
  PathStatus status;
  Pxi95xxFunctions bound;
  // The library version is checked first, so a failing driver version is reported only when the
  // library version passes.
  if (libraryVersion < kMinimumVersion) {
    status = versionTooOld(QOR_ERR_PXI95XX_LIBRARY_VERSION, "DLL", libraryVersion);
  } else if (driverVersion < kMinimumVersion) {
    status = versionTooOld(QOR_ERR_PXI95XX_DRIVER_VERSION, "driver", driverVersion);
  } else {
    // All five lookups run and each missing one is logged; the loop reports only the first that is
    // missing.
    const struct {
      const char* name;
      bool found;
    } binds[] = {
        {"QorPxi95xx_OpenBoard", bindNamed(library, "QorPxi95xx_OpenBoard", bound.openBoard)},
        {"QorPxi95xx_CloseBoard", bindNamed(library, "QorPxi95xx_CloseBoard", bound.closeBoard)},
        {"QorPxi95xx_WriteCmd", bindNamed(library, "QorPxi95xx_WriteCmd", bound.writeCmd)},
        {"QorPxi95xx_ReadRsp", bindNamed(library, "QorPxi95xx_ReadRsp", bound.readRsp)},
        {"QorPxi95xx_WaitForRsp", bindNamed(library, "QorPxi95xx_WaitForRsp", bound.waitForRsp)},
    };
    for (const auto& bind : binds) {
      if (!bind.found) {
        status = pathError(QOR_ERR_PXI95XX_FUNCTION_ADDRESS,
                           "unable to load '%s', 'GetProcAddress' failed with ErrorCode '%d' - %s", bind.name, EINVAL,
                           "function not found");
        break;
      }
    }
  }
  // A library that cannot serve keeps no reference.
  if (!status.ok()) {
    // Undoes the load above whenever a version or symbol check failed.
    library.unload();
    return status;
  }
  functions = bound;
  return {};
}

std::string pxi95xxResultText(int32_t result) {
  // Positive results are taken as system error numbers and described by strerror_r, using a
  // 256-byte buffer.
  if (result > 0) {
    char text[256];
    return strerror_r(result, text, sizeof text);
  }
  // Zero and negative results come from the table; any other value, such as -5, gives "unknown
  // error".
  for (const ResultText& known : kResultTexts) {
    if (known.result == result) return known.text;
  }
  return "unknown error";
}

PathStatus pxi95xxCallFailed(uint32_t code, const char* function, int32_t result) {
  return pathError(code, "'%s' failed with 'rc=%d' -> %s", function, result, pxi95xxResultText(result).c_str());
}

}  // namespace qor::daemon
