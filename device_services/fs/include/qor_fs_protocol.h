/* The file operation protocol of a file-system interface (interface type 12): the layer under the file-system
 * functions, exported for the other on-device services. Every function takes the port first and returns 0 or an error
 * code (class 0x02, module 0x0C, or the core's and the firmware's codes unchanged); a port that is no file-system
 * interface gives the handle's code when the handle is bad, else 0x020C0005.
 *
 * A file operation lives on the device from its start to its stop: every function of the operation layer
 * (Qor_FS_InternalCmds_) stops what it started before it returns, and sets the port's response time-out back to what
 * it was. Firmware roots are 0, 1 and 2; the flags of the operation layer must be 0 (0x020C0001). Sizes are u32: the
 * protocol cannot describe files of 4 GiB or more. */
#ifndef QOR_FS_PROTOCOL_H
#define QOR_FS_PROTOCOL_H

#include "qor_types.h"

QOR_BEGIN_DECLS

/* Operation types of a start. */
enum {
  QOR_FS_OPERATION_WRITE = 0,
  QOR_FS_OPERATION_READ = 1,
  QOR_FS_OPERATION_DELETE = 2,
  QOR_FS_OPERATION_EXECUTE = 3,
  QOR_FS_OPERATION_CREATE_DIRECTORY = 4,
  QOR_FS_OPERATION_DELETE_DIRECTORY = 5,
  QOR_FS_OPERATION_RENAME = 6,
  QOR_FS_OPERATION_COPY = 7,
  QOR_FS_OPERATION_MOVE = 8
};

/* Operation states: 0 ended (the exit status is valid), 1 intermediate, 2 ready to receive data, 3 data ready. */
enum {
  QOR_FS_STATE_ENDED = 0,
  QOR_FS_STATE_INTERMEDIATE = 1,
  QOR_FS_STATE_READY_TO_RECEIVE = 2,
  QOR_FS_STATE_DATA_READY = 3
};

/* The device's 24-byte description of a file, passed on unchanged. */
typedef struct Qor_FS_FileInfo_t {
  uint8_t bytes[24]; /* +0 */
} Qor_FS_FileInfo_t;
QOR_STATIC_ASSERT(sizeof(Qor_FS_FileInfo_t) == 24, "Qor_FS_FileInfo_t is 24 bytes");

/* ---- protocol layer ---- */
/* Starts an operation (type 0 to 8, else 0x020C0002) in a firmware root. name: one NUL-terminated path, or for types
 * 6 to 8 two back to back; with their NULs at most the maximum parameter length - 20 bytes (0x020C0002). size: the
 * data length of a write, the input length of an execute, the buffer size of a read, else 0. */
QOR_API uint32_t Qor_FS_Internal_FileOperation_Start(uint32_t port, uint8_t operationType, uint8_t root, uint32_t size,
                                                     const char* name, uint32_t* handle);
QOR_API uint32_t Qor_FS_Internal_FileOperation_Stop(uint32_t port, uint32_t handle);
/* The data in records of at most the maximum parameter length - 8 bytes, in order; the first failure ends it. */
QOR_API uint32_t Qor_FS_Internal_FileOperation_Write(uint32_t port, uint32_t handle, uint32_t length, const void* data);
/* Polls the operation's state every millisecond until it is `state` (0) or the operation ended (0x020C0004 at once
 * when another state was wanted), for at most timeout ms (0x020C0004 "file operation state '0x%02x' not entered").
 * *exitStatus gets the device's wait-status word. A failure the device reports is its code with its text. */
QOR_API uint32_t Qor_FS_Internal_FileOperation_WaitForOperationState(uint32_t port, uint32_t handle, uint8_t state,
                                                                     uint32_t timeout, uint32_t* exitStatus);
/* Reads a whole file into buffer: *size is the buffer's room in and the file's size out. Every byte stored was sent
 * by the device for its place: each read answer gives the bytes by which the device's transferred count grew, from
 * its start; an answer shorter than that, or a count that disagrees with what was received, gives 0x020C0003, a
 * transfer that stops moving for longer than timeout ms 0x020C0004. */
QOR_API uint32_t Qor_FS_Internal_FileOperation_ReadData(uint32_t port, uint8_t root, const char* path, uint32_t timeout,
                                                        uint32_t* size, void* buffer);
QOR_API uint32_t Qor_FS_Internal_FileOperation_GetFileSizeFromDevice(uint32_t port, uint8_t root, uint32_t timeout,
                                                                     const char* path, uint32_t* size);
/* Records and returns 0x020C0004 with the text of a non-zero wait-status word. */
QOR_API uint32_t Qor_FS_Internal_EvaluateExitCode(uint32_t port, uint32_t exitStatus);
/* API root directory type 0 or 1 to internal root 1 or 2; others give 0x020C0002. */
QOR_API uint32_t Qor_FS_Internal_Translate_RootDirectoryType2InternalRootDirectoryType(uint32_t port, uint8_t rootType,
                                                                                       uint32_t* internalRoot);
/* Internal roots 0 to 2 unchanged; others give 0x020C0002. */
QOR_API uint32_t Qor_FS_Internal_Translate_InternalRootDirectoryType_Api2Fw(uint32_t port, uint32_t internalRoot,
                                                                            uint32_t* firmwareRoot);

/* ---- operation layer ---- */
/* 0 means the file stands complete on the device. A write that fails after its start is reported as failed. */
QOR_API uint32_t Qor_FS_InternalCmds_WriteData(uint32_t port, uint32_t flags, uint8_t root, const char* path,
                                               uint32_t timeout, uint32_t length, const void* data);
/* A file larger than *size gives 0x020C0006 before any data are read. */
QOR_API uint32_t Qor_FS_InternalCmds_File_ReadData(uint32_t port, uint32_t flags, uint8_t root, const char* path,
                                                   uint32_t* size, void* buffer, uint32_t timeout);
/* A host file to a device file, and back. */
QOR_API uint32_t Qor_FS_InternalCmds_File_Save(uint32_t port, uint32_t flags, uint8_t root, const char* hostPath,
                                               const char* devicePath, uint32_t timeout);
QOR_API uint32_t Qor_FS_InternalCmds_File_Read(uint32_t port, uint32_t flags, uint8_t root, const char* devicePath,
                                               const char* hostPath, uint32_t timeout);
QOR_API uint32_t Qor_FS_InternalCmds_File_Delete(uint32_t port, uint32_t flags, uint8_t root, const char* path,
                                                 uint32_t timeout);
/* Runs a program, writing inputLength bytes of input to it; *exitCode gets the code it exited with (a non-zero code
 * is no error of the call). A program that did not exit by itself (a signal ended or stopped it) gives 0x020C0004
 * with the signal's text. */
QOR_API uint32_t Qor_FS_InternalCmds_File_Execute(uint32_t port, uint32_t flags, uint8_t root, const char* path,
                                                  uint32_t timeout, uint32_t inputLength, const void* input,
                                                  uint32_t* exitCode);
QOR_API uint32_t Qor_FS_InternalCmds_Directory_Create(uint32_t port, uint32_t flags, uint8_t root, const char* path,
                                                      uint32_t timeout);
QOR_API uint32_t Qor_FS_InternalCmds_Directory_Delete(uint32_t port, uint32_t flags, uint8_t root, const char* path,
                                                      uint32_t timeout);
QOR_API uint32_t Qor_FS_InternalCmds_Rename(uint32_t port, uint32_t flags, uint8_t root, const char* oldPath,
                                            const char* newPath, uint32_t timeout);
QOR_API uint32_t Qor_FS_InternalCmds_File_Copy(uint32_t port, uint32_t flags, uint8_t root, const char* source,
                                               const char* destination, uint32_t timeout);
QOR_API uint32_t Qor_FS_InternalCmds_File_Move(uint32_t port, uint32_t flags, uint8_t root, const char* source,
                                               const char* destination, uint32_t timeout);
QOR_API uint32_t Qor_FS_InternalCmds_File_GetNumberOfFiles(uint32_t port, uint32_t flags, uint8_t root,
                                                           const char* directory, uint32_t* count);
/* The index-th file of the directory: its attribute word, its name (*nameSize: room in, length without NUL out) and
 * the device's description of it. */
QOR_API uint32_t Qor_FS_InternalCmds_File_GetInfoByNumber(uint32_t port, uint32_t flags, uint8_t root,
                                                          const char* directory, uint16_t index, uint32_t* attributes,
                                                          uint32_t* nameSize, char* name, Qor_FS_FileInfo_t* info);
QOR_API uint32_t Qor_FS_InternalCmds_Directory_GetNumberOfDirectories(uint32_t port, uint32_t flags, uint8_t root,
                                                                      const char* parent, uint32_t* count);
/* *size: room in, length without NUL out. */
QOR_API uint32_t Qor_FS_InternalCmds_Directory_GetNameByNumber(uint32_t port, uint32_t flags, uint8_t root,
                                                               const char* parent, uint16_t index, uint32_t* size,
                                                               char* name);

QOR_END_DECLS

#endif
