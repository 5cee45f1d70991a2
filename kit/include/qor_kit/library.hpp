// The frame of a library: its error codes and how it reports a failure. Every bus library has the general errors
// (class 0x02, its module, a number), with texts in the core's error table; most number them 1 to 10 alike, a few
// have numberings of their own. A library names its further codes by number. A failure is recorded through
// Qor_ErrorHandler for the port and the process, and its code returned.
#pragma once

#include <cstdint>

namespace qor::kit {

// The errors that every library has; the values are the numbers that most libraries give them.
enum class GeneralError : uint16_t {
  WrongInterfaceType = 0x01,
  InvalidDataLength = 0x02,
  InvalidResponseLength = 0x03,
  UnknownFlag = 0x04,
  UnknownMode = 0x05,
  ResponseBufferUndersized = 0x06,
  InvalidParameter = 0x07,
  UserTimeout = 0x08,
  InvalidResponseParameter = 0x09,
  NoLock = 0x0A,
};

// A library's number for each general error. A library numbered apart gives its table where it is declared; where
// it has no code of an error's own, the table names the code it reports that error with.
struct GeneralNumbers {
  uint16_t wrongInterfaceType;
  uint16_t invalidDataLength;
  uint16_t invalidResponseLength;
  uint16_t unknownFlag;
  uint16_t unknownMode;
  uint16_t responseBufferUndersized;
  uint16_t invalidParameter;
  uint16_t userTimeout;
  uint16_t invalidResponseParameter;
  uint16_t noLock;

  constexpr uint16_t operator[](GeneralError error) const {
    switch (error) {
      case GeneralError::WrongInterfaceType:
        return wrongInterfaceType;
      case GeneralError::InvalidDataLength:
        return invalidDataLength;
      case GeneralError::InvalidResponseLength:
        return invalidResponseLength;
      case GeneralError::UnknownFlag:
        return unknownFlag;
      case GeneralError::UnknownMode:
        return unknownMode;
      case GeneralError::ResponseBufferUndersized:
        return responseBufferUndersized;
      case GeneralError::InvalidParameter:
        return invalidParameter;
      case GeneralError::UserTimeout:
        return userTimeout;
      case GeneralError::InvalidResponseParameter:
        return invalidResponseParameter;
      case GeneralError::NoLock:
        return noLock;
    }
    return invalidParameter;
  }
};

// The numbering that most libraries share.
inline constexpr GeneralNumbers kSharedNumbers{
    .wrongInterfaceType = static_cast<uint16_t>(GeneralError::WrongInterfaceType),
    .invalidDataLength = static_cast<uint16_t>(GeneralError::InvalidDataLength),
    .invalidResponseLength = static_cast<uint16_t>(GeneralError::InvalidResponseLength),
    .unknownFlag = static_cast<uint16_t>(GeneralError::UnknownFlag),
    .unknownMode = static_cast<uint16_t>(GeneralError::UnknownMode),
    .responseBufferUndersized = static_cast<uint16_t>(GeneralError::ResponseBufferUndersized),
    .invalidParameter = static_cast<uint16_t>(GeneralError::InvalidParameter),
    .userTimeout = static_cast<uint16_t>(GeneralError::UserTimeout),
    .invalidResponseParameter = static_cast<uint16_t>(GeneralError::InvalidResponseParameter),
    .noLock = static_cast<uint16_t>(GeneralError::NoLock),
};

class Library {
 public:
  // outOfMemory: the library's own "not enough memory" number; 0 takes the core's code.
  constexpr explicit Library(uint8_t module, uint16_t outOfMemory = 0, const GeneralNumbers& numbers = kSharedNumbers)
      : module_(module), outOfMemory_(outOfMemory), numbers_(numbers) {}

  constexpr uint32_t code(uint16_t number) const { return 0x02000000u | uint32_t{module_} << 16 | number; }
  constexpr uint32_t code(GeneralError error) const { return code(numbers_[error]); }

  // Records the formatted text (none for an empty format) with the code for the port and the process; returns code.
  // A text that came from elsewhere goes in as an argument ("%s"), never as the format.
  uint32_t fail(uint32_t port, uint32_t code, const char* format, ...) const __attribute__((format(printf, 4, 5)));
  uint32_t fail(uint32_t port, uint32_t code) const { return fail(port, code, "%s", ""); }
  uint32_t fail(uint32_t port, GeneralError error) const { return fail(port, code(error)); }

  // No exception leaves an exported function: each body is a function-try-block whose handler returns this.
  // Records the exception in flight (call only inside a handler): exhausted memory as "not enough memory", anything
  // else as an internal error with its text.
  //
  //   uint32_t Qor_Common_Something(uint32_t port, ...) try {
  //     ...
  //   } catch (...) {
  //     return kCommon.failedCall(port);
  //   }
  uint32_t failedCall(uint32_t port) const noexcept;

 private:
  uint8_t module_;
  uint16_t outOfMemory_;
  GeneralNumbers numbers_;
};

}  // namespace qor::kit
