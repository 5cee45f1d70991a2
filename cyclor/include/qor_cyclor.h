/* libqor_api_cyclor: the client of the rest-bus simulation that runs in the firmware of rest-bus interfaces
 * (interface type 10). Every function takes the port handle first and returns 0 or an error code (class 0x02, module
 * 0x0A, or the core's, the XML library's and the firmware's codes unchanged). Reserved fields and flag bits without a
 * meaning must be zero.
 *
 * The library keeps per port a table of signals, one of ComManager users and one of PDUs; they are dropped when the
 * port closes. Configuring or clearing a port's tables (Qor_Cyclor_InitInterface, Qor_Cyclor_Signal_Config) while
 * other threads use the same port is not supported; update callbacks that are running meanwhile finish safely on the
 * signal they started with. */
#ifndef QOR_CYCLOR_H
#define QOR_CYCLOR_H

#include "qor_cyclor_types.h"

#include "qor_cyclor_com.h"
#include "qor_cyclor_modules.h"
#include "qor_cyclor_pdu.h"
#include "qor_cyclor_signal.h"

QOR_BEGIN_DECLS

/* Clears the port's user, PDU and signal tables and re-initialises the interface (the application must hold the
 * interface lock). Flags: none. */
QOR_API uint32_t Qor_Cyclor_InitInterface(uint32_t port, uint32_t flags);

/* One configuration record of a firmware module (command 32): {u32 0, u8 module, u8 id, u16 length, data}. Data of
 * more than 32,760 bytes, or more than the port's maximum parameter length allows after the 8-byte head, and no data
 * with a length are refused with 0x20A0005 before anything is sent. */
QOR_API uint32_t Qor_Cyclor_Config_ConfigById(uint32_t port, Cyclor_Param_SoftwareModule_t module, uint8_t id,
                                              uint16_t length, const uint8_t* data);
/* The same after the interface check. */
QOR_API uint32_t Qor_Cyclor_Internal_ConfigById(uint32_t port, Cyclor_Param_SoftwareModule_t module, uint8_t id,
                                                const uint8_t* data, uint16_t length);
/* The same for module 0 (COM). */
QOR_API uint32_t Qor_Cyclor_Com_ConfigById(uint32_t port, uint8_t id, uint16_t length, const void* data);

/* ---- the RBS configuration file ----
 * A binary file: a 36-byte header (version 1.0.0 in bytes 0-2; u32 offset and size of the XML section at 12 and 16;
 * u32 offset of the command section at 28), the command section (records of a 4-byte word, a big-endian u32 length N
 * and an N-byte firmware frame) up to the end of the file, and the XML section with the signals, users and PDUs.
 * The commands of a file are sent as they are: configuration files are trusted like programs. */

/* Replays the command section record by record (read, check, send, next), then starts COM. A record that fails its
 * check ends the replay with 0x20A0003 and the check's text: "invalid sequence file data (sequence length is '0')",
 * "invalid command data (command length < 12)", "invalid command data (command length is inconsistent)" (N is not
 * the frame's own length), or "invalid command data (command length > %u)" for a frame longer than the port's
 * commands take; a failed send ends it with that send's code. Records sent before stay applied, and COM is not
 * started. A file cut short, whose replay would reach a record that runs past its end, is refused so (< 12 or
 * inconsistent) before anything is sent. Stray bytes too few for a record's head end the section. Flags: none.
 * Both functions read the file whole: a regular file of at most 64 MiB (0x20A000B otherwise, at once also for a FIFO;
 * 0x20A0004 when it cannot be opened). */
QOR_API uint32_t Qor_Cyclor_Config(uint32_t port, uint32_t flags, const char* path);
/* Loads the XML section into the port's signal, user and PDU tables. */
QOR_API uint32_t Qor_Cyclor_Signal_Config(uint32_t port, const char* path);

QOR_END_DECLS

#endif
