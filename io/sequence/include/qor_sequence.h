/* libqor_api_sequence: the sequence controller (interface type 2). A replay slot records the commands that the host
 * sends to the device's other controllers while it records, with delay entries between them, and plays them back on
 * request, from a file on the interface or when an input of the device starts it. Every function takes the port
 * handle first and returns 0 or an error code (class 0x02, module 0x09, or the core's and the firmware's codes
 * unchanged). Flag bits without a meaning and reserved fields must be zero; arrays given with a count must exist. */
#ifndef QOR_SEQUENCE_H
#define QOR_SEQUENCE_H

#include "qor_types.h"

QOR_BEGIN_DECLS

/* Recording start: flags bits 0 to 2 go to the firmware as they are. Playback start flag 1 first sets property 0
 * (QOR_SEQUENCE_PROPERTY_0) of the slot to 1. */
#define QOR_SEQUENCE_RECORDING_FLAGS 0x7u
#define QOR_SEQUENCE_PLAYBACK_SET_PROPERTY_0 1u

/* Replay properties: ids 0 to 5 can be read; all but 1 can be set. Property 4 is the start value of an analog
 * curve. */
#define QOR_SEQUENCE_PROPERTY_READ_ONLY 1u
#define QOR_SEQUENCE_PROPERTY_CURVE_START_VALUE 4u
#define QOR_SEQUENCE_PROPERTY_LAST 5u

/* An input that starts the automatic playback. The only input type is 1. */
typedef struct Qor_Sequence_AutoPlayByInput_Entry_t {
  uint8_t inputType; /* +0 */
  uint8_t reserved;  /* +1 */
  uint16_t value;    /* +2 */
} Qor_Sequence_AutoPlayByInput_Entry_t;
QOR_STATIC_ASSERT(sizeof(Qor_Sequence_AutoPlayByInput_Entry_t) == 4, "an auto-play input is 4 bytes");

QOR_API uint32_t Qor_Sequence_InitInterface(uint32_t port);

QOR_API uint32_t Qor_Sequence_Replay_Allocate(uint32_t port, uint32_t* handle);
QOR_API uint32_t Qor_Sequence_Replay_Deallocate(uint32_t port, uint32_t handle);
QOR_API uint32_t Qor_Sequence_Replay_Recording_Start(uint32_t port, uint32_t handle, uint32_t flags);
QOR_API uint32_t Qor_Sequence_Replay_Recording_Stop(uint32_t port, uint32_t handle);
QOR_API uint32_t Qor_Sequence_Replay_Playback_Start(uint32_t port, uint32_t handle, uint32_t flags);
QOR_API uint32_t Qor_Sequence_Replay_Playback_Stop(uint32_t port, uint32_t handle);
/* state: bits 0 and 1 of the slot's state; the two words as the firmware gives them. */
QOR_API uint32_t Qor_Sequence_Replay_GetState(uint32_t port, uint32_t handle, uint32_t* state, uint32_t* firstWord,
                                              uint32_t* secondWord);
/* A delay entry in the recording; AddDelay2 counts in the finer unit of the controller. */
QOR_API uint32_t Qor_Sequence_Replay_AddDelay(uint32_t port, uint32_t handle, uint32_t delay);
QOR_API uint32_t Qor_Sequence_Replay_AddDelay2(uint32_t port, uint32_t handle, uint32_t delay);
QOR_API uint32_t Qor_Sequence_Replay_Property_SetById(uint32_t port, uint32_t handle, uint16_t id, uint32_t value);
QOR_API uint32_t Qor_Sequence_Replay_Property_GetById(uint32_t port, uint32_t handle, uint16_t id, uint32_t* value);

/* Files on the interface; flags 0 or 1. A name must fit with its NUL into the port's maximum parameter length less
 * 12 bytes (less 8 for DeleteFile). */
QOR_API uint32_t Qor_Sequence_Replay_SaveToFile(uint32_t port, uint32_t handle, uint32_t flags, const char* name);
QOR_API uint32_t Qor_Sequence_Replay_LoadFromFile(uint32_t port, uint32_t handle, uint32_t flags, const char* name);
QOR_API uint32_t Qor_Sequence_Replay_DeleteFile(uint32_t port, const char* name);
QOR_API uint32_t Qor_Sequence_Replay_GetNumberOfFiles(uint32_t port, uint32_t selector, uint32_t* number);
/* fileIndex in: the file asked for; out: the index the controller answers with. bufferSize counts the NUL. */
QOR_API uint32_t Qor_Sequence_Replay_GetFileName(uint32_t port, uint32_t selector, uint32_t bufferSize,
                                                 uint32_t* fileIndex, char* name);

/* Automatic playback of a file when the interface starts, or when an input starts it. */
QOR_API uint32_t Qor_Sequence_Replay_AutoPlay_Enable(uint32_t port, uint32_t flags, const char* name);
QOR_API uint32_t Qor_Sequence_Replay_AutoPlay_Disable(uint32_t port);
QOR_API uint32_t Qor_Sequence_Replay_AutoPlayByInput_Config_Set(uint32_t port, uint8_t count,
                                                                const Qor_Sequence_AutoPlayByInput_Entry_t* entries);
/* count in: the room of entries; out: the entries written. */
QOR_API uint32_t Qor_Sequence_Replay_AutoPlayByInput_Config_Get(uint32_t port, uint8_t* count,
                                                                Qor_Sequence_AutoPlayByInput_Entry_t* entries);
QOR_API uint32_t Qor_Sequence_Replay_AutoPlayByInput_FileName_Set(uint32_t port, uint8_t inputIndex, const char* name);
QOR_API uint32_t Qor_Sequence_Replay_AutoPlayByInput_FileName_Get(uint32_t port, uint8_t inputIndex,
                                                                  uint32_t bufferSize, char* name);

QOR_END_DECLS

#endif
