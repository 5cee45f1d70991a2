/* The file system of a file-system interface (interface type 12) as applications use it: files between host and
 * device, deleting, copying, moving and renaming, directories and their listings.
 *
 * The current set takes flags (0, else 0x020C0001) and an API root directory type (0 or 1, else 0x020C0002). The
 * deprecated set (Qor_FS_FileOperation_, Qor_FS_FileInfo_) takes neither and works in the device's first root.
 * Host files are read and written whole. Only a regular host file is sent (anything else, a FIFO or a device, gives
 * 0x020C0004), and a host file that cannot be read leaves the device untouched. A host file is written beside the
 * old one and takes its place only when every byte of it reached the file system: a read that fails leaves the old
 * file as it was. A host path that names a device or a pipe is written straight. */
#ifndef QOR_FS_FILES_H
#define QOR_FS_FILES_H

#include "qor_fs_protocol.h"

QOR_BEGIN_DECLS

/* ---- current set ---- */
QOR_API uint32_t Qor_FS_File_Save(uint32_t port, uint32_t flags, uint8_t rootType, const char* hostPath,
                                  const char* devicePath, uint32_t timeout);
QOR_API uint32_t Qor_FS_File_Read(uint32_t port, uint32_t flags, uint8_t rootType, const char* devicePath,
                                  const char* hostPath, uint32_t timeout);
QOR_API uint32_t Qor_FS_File_Delete(uint32_t port, uint32_t flags, uint8_t rootType, const char* path,
                                    uint32_t timeout);
QOR_API uint32_t Qor_FS_File_Copy(uint32_t port, uint32_t flags, uint8_t rootType, const char* source,
                                  const char* destination, uint32_t timeout);
QOR_API uint32_t Qor_FS_File_Move(uint32_t port, uint32_t flags, uint8_t rootType, const char* source,
                                  const char* destination, uint32_t timeout);
QOR_API uint32_t Qor_FS_Rename(uint32_t port, uint32_t flags, uint8_t rootType, const char* oldPath,
                               const char* newPath, uint32_t timeout);
QOR_API uint32_t Qor_FS_File_GetNumberOfFiles(uint32_t port, uint32_t flags, uint8_t rootType, const char* directory,
                                              uint32_t* count);
/* *info is written only on success. */
QOR_API uint32_t Qor_FS_File_GetInfoByNumber(uint32_t port, uint32_t flags, uint8_t rootType, const char* directory,
                                             uint16_t index, uint32_t* attributes, uint32_t* nameSize, char* name,
                                             Qor_FS_FileInfo_t* info);
QOR_API uint32_t Qor_FS_Directory_Create(uint32_t port, uint32_t flags, uint8_t rootType, const char* path,
                                         uint32_t timeout);
QOR_API uint32_t Qor_FS_Directory_Delete(uint32_t port, uint32_t flags, uint8_t rootType, const char* path,
                                         uint32_t timeout);
QOR_API uint32_t Qor_FS_Directory_GetNumberOfDirectories(uint32_t port, uint32_t flags, uint8_t rootType,
                                                         const char* parent, uint32_t* count);
QOR_API uint32_t Qor_FS_Directory_GetNameByNumber(uint32_t port, uint32_t flags, uint8_t rootType, const char* parent,
                                                  uint16_t index, uint32_t* size, char* name);

/* ---- deprecated set ---- */
QOR_API uint32_t Qor_FS_FileOperation_WriteFile(uint32_t port, const char* hostPath, const char* devicePath,
                                                uint32_t timeout);
QOR_API uint32_t Qor_FS_FileOperation_ReadFile(uint32_t port, const char* devicePath, const char* hostPath,
                                               uint32_t timeout);
QOR_API uint32_t Qor_FS_FileOperation_DeleteFile(uint32_t port, const char* path, uint32_t timeout);
/* *status gets the program's raw wait-status word (0x0200: it exited with code 2); it is no error of the call. */
QOR_API uint32_t Qor_FS_FileOperation_ExecuteFile(uint32_t port, const char* path, uint32_t timeout,
                                                  uint32_t inputLength, const void* input, uint32_t* status);
QOR_API uint32_t Qor_FS_FileInfo_GetNumberOfFiles(uint32_t port, const char* directory, uint32_t* count);
/* An empty directory names the root. */
QOR_API uint32_t Qor_FS_FileInfo_GetFileInfoByNumber(uint32_t port, const char* directory, uint16_t index,
                                                     uint32_t* attributes, uint32_t* nameSize, char* name);
QOR_API uint32_t Qor_FS_FileInfo_GetNumberOfDirectories(uint32_t port, const char* parent, uint32_t* count);
QOR_API uint32_t Qor_FS_FileInfo_GetDirectoryNameByNumber(uint32_t port, const char* parent, uint16_t index,
                                                          uint32_t* size, char* name);

QOR_END_DECLS

#endif
