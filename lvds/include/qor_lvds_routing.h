/* libqor_api_lvds, the small device families around the video path: the video multiplexer (one of four inputs to the
 * output) and splitter (one input to up to four outputs) in FPGA registers of their own models, the multifunction
 * pins of the MI connector, the SerDes chip's properties, reset and GPIO pins, and the routing of the trigger inputs
 * and outputs. Every function returns 0 or an error code (class 0x02, module 0x06, or the core's and the firmware's
 * codes unchanged). Trigger channels count from 1. Pin groups, output types, settings, trigger sources and targets and
 * SerDes property values pass to the firmware unchanged. */
#ifndef QOR_LVDS_ROUTING_H
#define QOR_LVDS_ROUTING_H

#include <stddef.h>
#include <stdint.h>

#include "qor_export.h"
#include "qor_types.h"

QOR_BEGIN_DECLS

/* ---- multiplexer (USB8310, PXI8310) and splitter (USB8320, PXI8320) ----
 * Each function reads the switch's register, changes its bits and writes it back; two applications changing one
 * switch at once may lose one of the changes. Modes: 0 or 1, any other 0x206000B. */
QOR_API uint32_t Qor_Lvds_Multiplexer_HostControlMode_Set(uint32_t port, uint8_t mode);
QOR_API uint32_t Qor_Lvds_Multiplexer_PowerMode_Set(uint32_t port, uint8_t mode);
/* channel: 0 to 3 */
QOR_API uint32_t Qor_Lvds_Multiplexer_Source_Select(uint32_t port, uint8_t channel);
QOR_API uint32_t Qor_Lvds_Multiplexer_Preemphasis_Enable(uint32_t port);
QOR_API uint32_t Qor_Lvds_Multiplexer_Preemphasis_Disable(uint32_t port);
QOR_API uint32_t Qor_Lvds_Multiplexer_Eq_Enable(uint32_t port);
QOR_API uint32_t Qor_Lvds_Multiplexer_Eq_Disable(uint32_t port);
QOR_API uint32_t Qor_Lvds_Splitter_HostControlMode_Set(uint32_t port, uint8_t mode);
QOR_API uint32_t Qor_Lvds_Splitter_PowerMode_Set(uint32_t port, uint8_t mode);
/* outputs: count outputs, 0 to 3; all are checked before any is switched. */
QOR_API uint32_t Qor_Lvds_Splitter_Outputs_Enable(uint32_t port, uint32_t count, const uint8_t* outputs);
QOR_API uint32_t Qor_Lvds_Splitter_Outputs_Disable(uint32_t port, uint32_t count, const uint8_t* outputs);
QOR_API uint32_t Qor_Lvds_Splitter_Preemphasis_Enable(uint32_t port);
QOR_API uint32_t Qor_Lvds_Splitter_Preemphasis_Disable(uint32_t port);
QOR_API uint32_t Qor_Lvds_Splitter_Eq_Enable(uint32_t port);
QOR_API uint32_t Qor_Lvds_Splitter_Eq_Disable(uint32_t port);

/* ---- multifunction pins of the MI connector and GPIO pins of the SerDes chip ---- */
/* Output types 0 to 2 and further settings 0 to 3; a device's type above 2 reads back as this. */
#define QOR_LVDS_OUTPUT_TYPE_UNKNOWN 3u

typedef struct __attribute__((packed)) Qor_Lvds_Mi_Mfp_PinSelector_t {
  uint32_t flags; /* 0 */
  uint8_t pinGroup;
  uint8_t pin;
  uint16_t reserved;
} Qor_Lvds_Mi_Mfp_PinSelector_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_Mi_Mfp_PinSelector_t) == 8, "an MI pin selector is 8 bytes");

typedef struct __attribute__((packed)) Qor_Lvds_Mi_Mfp_PinConfig_t {
  uint32_t flags; /* 0 or 1 */
  uint8_t pinGroup;
  uint8_t pin;
  uint8_t outputType;
  uint8_t furtherSetting;
} Qor_Lvds_Mi_Mfp_PinConfig_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_Mi_Mfp_PinConfig_t) == 8, "an MI pin configuration is 8 bytes");

typedef struct __attribute__((packed)) Qor_Lvds_Mi_Mfp_PinResult_t {
  uint8_t pinGroup; /* as the device answered */
  uint8_t pin;
  uint8_t outputType;
  uint8_t furtherSetting;
  uint8_t extra;
  uint8_t reserved[3];
} Qor_Lvds_Mi_Mfp_PinResult_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_Mi_Mfp_PinResult_t) == 8, "an MI pin result is 8 bytes");

typedef struct __attribute__((packed)) Qor_Lvds_SerDesGpio_PinSelector_t {
  uint8_t pin;
  uint8_t reserved[3];
} Qor_Lvds_SerDesGpio_PinSelector_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_SerDesGpio_PinSelector_t) == 4, "a GPIO selector is 4 bytes");

typedef struct __attribute__((packed)) Qor_Lvds_SerDesGpio_PinConfig_t {
  uint32_t flags; /* 0 or 1 */
  uint8_t pin;
  uint8_t outputType;
  uint8_t furtherSetting;
  uint8_t reserved;
} Qor_Lvds_SerDesGpio_PinConfig_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_SerDesGpio_PinConfig_t) == 8, "a GPIO configuration is 8 bytes");

typedef struct __attribute__((packed)) Qor_Lvds_SerDesGpio_PinResult_t {
  uint8_t outputType;
  uint8_t furtherSetting;
  uint8_t extra;
  uint8_t reserved;
} Qor_Lvds_SerDesGpio_PinResult_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_SerDesGpio_PinResult_t) == 4, "a GPIO result is 4 bytes");

QOR_API uint32_t Qor_Lvds_Mi_Mfp_PinConfig_Get(uint32_t port, const Qor_Lvds_Mi_Mfp_PinSelector_t* selector,
                                               Qor_Lvds_Mi_Mfp_PinResult_t* result);
QOR_API uint32_t Qor_Lvds_Mi_Mfp_PinConfig_Set(uint32_t port, const Qor_Lvds_Mi_Mfp_PinConfig_t* config);
QOR_API uint32_t Qor_Lvds_SerDesGpio_IocPinConfig_Get(uint32_t port, const Qor_Lvds_SerDesGpio_PinSelector_t* selector,
                                                      Qor_Lvds_SerDesGpio_PinResult_t* result);
QOR_API uint32_t Qor_Lvds_SerDesGpio_IocPinConfig_Set(uint32_t port, const Qor_Lvds_SerDesGpio_PinConfig_t* config);

/* ---- trigger inputs and outputs ---- */
#define QOR_LVDS_TRIGGER_ENABLED 0x1u
#define QOR_LVDS_TRIGGER_POLARITY_GIVEN 0x2u /* a source's polarity is sent; without it 0 is */
/* A device's input target above 1 reads back as this; an output target above 3 as QOR_LVDS_TRIGGER_OUT_TARGET_UNKNOWN.
 */
#define QOR_LVDS_TRIGGER_IN_TARGET_UNKNOWN 2u
#define QOR_LVDS_TRIGGER_OUT_TARGET_UNKNOWN 4u

/* The query of an input's source or of an output. */
typedef struct __attribute__((packed)) Qor_Lvds_Trigger_ChannelSelector_t {
  uint32_t flags; /* 0 */
  uint8_t triggerChannel;
  uint8_t reserved[3];
} Qor_Lvds_Trigger_ChannelSelector_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_Trigger_ChannelSelector_t) == 8, "a trigger selector is 8 bytes");

typedef struct __attribute__((packed)) Qor_Lvds_TriggerIn_Source_t {
  uint32_t flags; /* QOR_LVDS_TRIGGER_ENABLED, QOR_LVDS_TRIGGER_POLARITY_GIVEN */
  uint8_t triggerChannel;
  uint8_t polarity; /* Qor_Lvds_Polarity_t */
  uint16_t reserved;
} Qor_Lvds_TriggerIn_Source_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_TriggerIn_Source_t) == 8, "a trigger source is 8 bytes");

typedef struct __attribute__((packed)) Qor_Lvds_TriggerIn_TargetSelector_t {
  uint32_t flags; /* 0 */
  uint8_t targetIndex;
  uint8_t target; /* 0 or 1 */
  uint16_t reserved;
} Qor_Lvds_TriggerIn_TargetSelector_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_TriggerIn_TargetSelector_t) == 8, "a target selector is 8 bytes");

typedef struct __attribute__((packed)) Qor_Lvds_TriggerIn_Target_t {
  uint32_t flags; /* QOR_LVDS_TRIGGER_ENABLED */
  uint8_t targetIndex;
  uint8_t target; /* 0 or 1 */
  uint8_t triggerChannel;
  uint8_t reserved;
} Qor_Lvds_TriggerIn_Target_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_TriggerIn_Target_t) == 8, "a trigger target is 8 bytes");

typedef struct __attribute__((packed)) Qor_Lvds_TriggerOut_Config_t {
  uint32_t flags; /* bits 0 to 4, sent as they are */
  uint8_t triggerChannel;
  uint8_t source;
  uint8_t target;   /* 0 to 3 */
  uint8_t polarity; /* Qor_Lvds_Polarity_t */
  uint32_t value;
} Qor_Lvds_TriggerOut_Config_t;
QOR_STATIC_ASSERT(sizeof(Qor_Lvds_TriggerOut_Config_t) == 12, "a trigger output is 12 bytes");

QOR_API uint32_t Qor_Lvds_TriggerIn_SourceConfig_Get(uint32_t port, const Qor_Lvds_Trigger_ChannelSelector_t* selector,
                                                     Qor_Lvds_TriggerIn_Source_t* result);
QOR_API uint32_t Qor_Lvds_TriggerIn_SourceConfig_Set(uint32_t port, const Qor_Lvds_TriggerIn_Source_t* source);
QOR_API uint32_t Qor_Lvds_TriggerIn_TargetConfig_Get(uint32_t port, const Qor_Lvds_TriggerIn_TargetSelector_t* selector,
                                                     Qor_Lvds_TriggerIn_Target_t* result);
QOR_API uint32_t Qor_Lvds_TriggerIn_TargetConfig_Set(uint32_t port, const Qor_Lvds_TriggerIn_Target_t* target);
QOR_API uint32_t Qor_Lvds_TriggerOut_Config_Get(uint32_t port, const Qor_Lvds_Trigger_ChannelSelector_t* selector,
                                                Qor_Lvds_TriggerOut_Config_t* result);
QOR_API uint32_t Qor_Lvds_TriggerOut_Config_Set(uint32_t port, const Qor_Lvds_TriggerOut_Config_t* config);

/* ---- the SerDes chip ---- */
/* Property ids 0 to 2. *length: the room at value on entry, the value's length on return; a longer value gives
 * 0x206000C and copies nothing. */
QOR_API uint32_t Qor_Lvds_SerDes_Property_GetById(uint32_t port, uint16_t id, uint16_t* length, uint8_t* value);
/* Sends the length bytes at value. */
QOR_API uint32_t Qor_Lvds_SerDes_Property_SetById(uint32_t port, uint16_t id, uint16_t length, const uint8_t* value);
/* Resets the chips that have a reset (SerDes types 34 and 35; others 0x2060014): properties 0 and 2 set, then cleared
 * 5 ms apart. A failing step still clears what was set. */
QOR_API uint32_t Qor_Lvds_SerDes_Reset(uint32_t port);

QOR_END_DECLS

#endif
