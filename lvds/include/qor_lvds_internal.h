/* libqor_api_lvds, the helpers that its configuration files share with its functions: the channel count of a port's
 * model and the translations between the values of the API and those of the firmware. An Api2Fw function refuses a
 * value the firmware does not know with 0x2060005 recorded for the port; a Fw2Api function never fails and gives the
 * API's "unknown" value for a firmware value it does not know. */
#ifndef QOR_LVDS_INTERNAL_H
#define QOR_LVDS_INTERNAL_H

#include <stdint.h>

#include "qor_export.h"

QOR_BEGIN_DECLS

/* 1 or 4 for the LVDS models, 0 for any other. */
QOR_API uint32_t Qor_Lvds_Internal_GetNumberOfChannels(uint32_t port);

QOR_API uint32_t Qor_Lvds_Internal_Translate_Polarity_Api2Fw(uint32_t port, uint8_t api, uint8_t* firmware);
QOR_API uint32_t Qor_Lvds_Internal_Translate_Polarity_Fw2Api(uint8_t firmware, uint8_t* api);
QOR_API uint32_t Qor_Lvds_Internal_Translate_EdgePolarity_Api2Fw(uint32_t port, uint8_t api, uint8_t* firmware);
QOR_API uint32_t Qor_Lvds_Internal_Translate_EdgePolarity_Fw2Api(uint8_t firmware, uint8_t* api);
QOR_API uint32_t Qor_Lvds_Internal_Translate_EnableMode_Api2Fw(uint32_t port, uint8_t api, uint8_t* firmware);
QOR_API uint32_t Qor_Lvds_Internal_Translate_EnableMode_Fw2Api(uint8_t firmware, uint8_t* api);
QOR_API uint32_t Qor_Lvds_Internal_Translate_I2cSlaveBaudRate_Api2Fw(uint32_t port, uint8_t api, uint8_t* firmware);
QOR_API uint32_t Qor_Lvds_Internal_Translate_I2cSlaveBaudRate_Fw2Api(uint8_t firmware, uint8_t* api);
QOR_API uint32_t Qor_Lvds_Internal_Translate_I2cMasterBaudRate_Api2Fw(uint32_t port, uint8_t api, uint8_t* firmware);
QOR_API uint32_t Qor_Lvds_Internal_Translate_I2cMasterBaudRate_Fw2Api(uint8_t firmware, uint8_t* api);
/* A grabber's data property id as the common data functions number it: 0 to 9 kept, any other 14. */
QOR_API uint16_t Qor_Lvds_Internal_Translate_DataProperty_Grabber2Common(uint16_t grabberId);

QOR_END_DECLS

#endif
