/* libqor_api_user_code: user programs on an interface's user-code controller (interface type 11): program files,
 * starting and stopping programs and their automatic start, the debugger, and message FIFOs between the host and
 * running programs. Every function checks first that the port is a user-code interface and returns 0 or an error
 * code (class 0x02, module 0x0E, or the core's, the file-system library's and the firmware's codes unchanged).
 *
 * Program files lie in the file system of the same device: those functions open the device's file-system controller
 * for the length of the call (0x020E0004 when the device has none). Directory arguments that do not begin with '/'
 * get one. */
#ifndef QOR_USER_CODE_H
#define QOR_USER_CODE_H

#include "qor_fs_protocol.h"
#include "qor_types.h"

QOR_BEGIN_DECLS

/* Message flags: bit 0 and bit 1 as the program set them. */
typedef void (*Qor_UserCode_MsgFifo_Callback_t)(uint32_t port, uint32_t fifoId, uint32_t messageFlags, uint32_t length,
                                                const uint8_t* data);

/* ---- program files (file-system root type 0; transfers wait up to 30000 ms) ---- */
QOR_API uint32_t Qor_UserCode_File_Save(uint32_t port, const char* hostPath, const char* devicePath);
QOR_API uint32_t Qor_UserCode_File_Read(uint32_t port, const char* devicePath, const char* hostPath);
QOR_API uint32_t Qor_UserCode_File_Delete(uint32_t port, const char* devicePath);
QOR_API uint32_t Qor_UserCode_File_GetNumberOfFiles(uint32_t port, const char* directory, uint32_t* count);
QOR_API uint32_t Qor_UserCode_File_GetFileInfoByNumber(uint32_t port, const char* directory, uint16_t index,
                                                       uint32_t* attributes, uint32_t* nameSize, char* name,
                                                       Qor_FS_FileInfo_t* info);
QOR_API uint32_t Qor_UserCode_File_GetNumberOfDirectories(uint32_t port, const char* directory, uint32_t* count);
QOR_API uint32_t Qor_UserCode_File_GetDirectoryNameByNumber(uint32_t port, const char* directory, uint16_t index,
                                                            uint32_t* size, char* name);

/* ---- programs and the debugger; a name with its NUL must fit the record (0x020E0002) ---- */
QOR_API uint32_t Qor_UserCode_File_Start(uint32_t port, const char* name);
QOR_API uint32_t Qor_UserCode_File_Stop(uint32_t port, const char* name);
QOR_API uint32_t Qor_UserCode_File_StopAll(uint32_t port);
/* flags 0 or 1 (else 0x020E0003): bit 0 switches the automatic start of the program on. */
QOR_API uint32_t Qor_UserCode_File_AutoPlay_Enable(uint32_t port, uint32_t flags, const char* name);
QOR_API uint32_t Qor_UserCode_File_AutoPlay_Disable(uint32_t port);
QOR_API uint32_t Qor_UserCode_Debugger_Start(uint32_t port, uint16_t parameter);
QOR_API uint32_t Qor_UserCode_Debugger_Stop(uint32_t port);

/* ---- message FIFOs ---- */
/* flags 0 or 1 (else 0x020E0003). */
QOR_API uint32_t Qor_UserCode_MsgFifo_Fifo_CreateById(uint32_t port, uint32_t flags, uint32_t fifoId);
/* name with its NUL at most 256 bytes (0x020E0006); *fifoId gets the FIFO's id. */
QOR_API uint32_t Qor_UserCode_MsgFifo_Fifo_CreateByName(uint32_t port, uint32_t flags, const char* name,
                                                        uint32_t sizeValue, uint32_t* fifoId);
/* flags must be 0 in the functions that follow (0x020E0003). */
QOR_API uint32_t Qor_UserCode_MsgFifo_Fifo_Delete(uint32_t port, uint32_t flags, uint32_t fifoId);
/* At most the maximum parameter length - 16 bytes (0x020E0006). */
QOR_API uint32_t Qor_UserCode_MsgFifo_Msg_Write(uint32_t port, uint32_t flags, uint32_t fifoId, uint32_t length,
                                                const void* data);
/* *size: room in, message length out. A message longer than the room fills the buffer, leaves *size 0, clears bit 0
 * of *messageFlags and gives 0x020E0007: the rest of it is lost. A length beyond what the device sent gives
 * 0x020E0006. */
QOR_API uint32_t Qor_UserCode_MsgFifo_Msg_Read(uint32_t port, uint32_t flags, uint32_t fifoId, uint32_t* messageFlags,
                                               uint32_t* size, void* buffer);
/* Messages of the FIFO come to the callback on the port's callback thread as the program writes them. The port's
 * asynchronous communication is switched on when it is off, and off again when the last FIFO callback that this
 * library switched it on for goes. */
QOR_API uint32_t Qor_UserCode_MsgFifo_Msg_Read_Callback_Enable(uint32_t port, uint32_t fifoId,
                                                               Qor_UserCode_MsgFifo_Callback_t callback);
QOR_API uint32_t Qor_UserCode_MsgFifo_Msg_Read_Callback_Disable(uint32_t port, uint32_t fifoId);
/* Property 0, 1 or 2 (else 0x020E0006). */
QOR_API uint32_t Qor_UserCode_MsgFifo_Property_GetById(uint32_t port, uint32_t fifoId, uint16_t propertyId,
                                                       uint32_t* value);

QOR_END_DECLS

#endif
