/* libqor_api_lvds, device configuration files: an LVDS device's whole configuration (its role, SerDes chip,
 * resolution and signal polarities, the generator's timing and video routing, the grabber's capture area, video
 * input routing and channels, the SerDes registers, the video settings and the data channel's properties) saved to
 * an XML file (root "DeviceConfiguration", schema version 1.10) and restored from one.
 *
 * Both functions check the port (an LVDS interface, 0x2060001 "LVDS Interface expected"; served by firmware,
 * 0x2060009 "firmware device expected"; not the frame generator of host type 39, 0x2060009) and their flags (0,
 * else 0x2060004 "unknown command flag"). A device setting that cannot be read or made while the rest can is a
 * non-fatal failure: it is recorded for the port with what it concerned, the call goes on, and the call returns the
 * code of its last such failure (0 when there was none). Each device read or write is one firmware exchange within the
 * port's response time-out; nothing bounds the sum. */
#ifndef QOR_LVDS_CONFIG_H
#define QOR_LVDS_CONFIG_H

#include <stdint.h>

#include "qor_export.h"

QOR_BEGIN_DECLS

/* Forgets every port's last non-fatal failure of the two functions below; runs when the library is loaded. Returns 0.
 */
QOR_API uint32_t Qor_Lvds_Common_Config_Init(void);

/* Reads the device and saves its configuration to the file at path. The file is replaced whole: a failed save (or a
 * fatal failure before it) leaves a file that was there as it was. */
QOR_API uint32_t Qor_Lvds_Common_Config_Get(uint32_t port, uint32_t flags, const char* path);
/* Reads the whole file, then configures the device from it (nothing is sent for a file that cannot be read). A
 * running capture is stopped for the change and started again afterwards; the result is then that of the start. */
QOR_API uint32_t Qor_Lvds_Common_Config_Set(uint32_t port, uint32_t flags, const char* path);

/* The name of a SerDes chip by the low byte of its code; "Unknown" for a code the library does not know. */
QOR_API const char* Qor_Lvds_Common_Config_GetSerDesName(uint32_t code);

/* Records a non-fatal failure of code (nothing for 0) for the port as the configuration functions do: the context,
 * " - " and the description of the failure recorded last, and the code as the port's last non-fatal failure. */
QOR_API void Qor_Lvds_Common_Config_ErrorHandler(uint32_t port, const char* context, uint32_t code);

QOR_END_DECLS

#endif
