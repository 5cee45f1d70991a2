/* Digital and analog inputs and outputs. The number of each depends on the model: the firmware tells it, the
 * transceivers of the device tell it, or the model has none. */
#ifndef QOR_IO_CHANNELS_H
#define QOR_IO_CHANNELS_H

#include "qor_types.h"

QOR_BEGIN_DECLS

/* Qor_Io_Outputs_Digital_Set and _Reset: flags 1 switch every output (the numbers are not used). */
#define QOR_IO_OUTPUTS_ALL 1u

QOR_API uint32_t Qor_Io_Inputs_Analog_GetNumberOfInputs(uint32_t port, uint16_t* count);
/* values[i] is the value of input inputs[i]. */
QOR_API uint32_t Qor_Io_Inputs_Analog_GetState(uint32_t port, uint16_t count, const uint8_t* inputs, uint32_t* values);
QOR_API uint32_t Qor_Io_Inputs_Digital_GetNumberOfInputs(uint32_t port, uint16_t* count);
/* states[i] is 1 or 0 for input inputs[i]. */
QOR_API uint32_t Qor_Io_Inputs_Digital_GetState(uint32_t port, uint16_t count, const uint8_t* inputs, uint8_t* states);

QOR_API uint32_t Qor_Io_Outputs_Analog_GetNumberOfOutputs(uint32_t port, uint16_t* count);
QOR_API uint32_t Qor_Io_Outputs_Analog_Set(uint32_t port, uint16_t count, const uint16_t* outputs,
                                           const uint32_t* values);
QOR_API uint32_t Qor_Io_Outputs_Digital_Set(uint32_t port, uint32_t flags, uint16_t count, const uint8_t* outputs);
QOR_API uint32_t Qor_Io_Outputs_Digital_Reset(uint32_t port, uint32_t flags, uint16_t count, const uint8_t* outputs);
/* Output k is bit (k - 1) mod 8 of byte (k - 1) div 8. */
QOR_API uint32_t Qor_Io_Outputs_Digital_SetDirect(uint32_t port, uint16_t byteCount, const uint8_t* bits);
QOR_API uint32_t Qor_Io_Outputs_Digital_GetState(uint32_t port, uint16_t count, const uint8_t* outputs,
                                                 uint8_t* states);
QOR_API uint32_t Qor_Io_Outputs_Digital_GetNumberOfOutputs(uint32_t port, uint16_t* count);

QOR_END_DECLS

#endif
