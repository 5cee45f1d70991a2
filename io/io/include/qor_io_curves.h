/* Analog output curves: a list of values, each held for a delay, that the device plays on one analog output without
 * the host. A curve is recorded as a replay of the device's sequence controller, through a port of its own that the
 * library opens on the first curve of an I/O port and closes with the last one, or when the I/O port closes (which
 * frees the port's curves). */
#ifndef QOR_IO_CURVES_H
#define QOR_IO_CURVES_H

#include "qor_types.h"

QOR_BEGIN_DECLS

/* One value of a curve. */
typedef struct Qor_Io_Curve_Value_t {
  uint32_t flags;    /* +0 0 */
  uint32_t reserved; /* +4 0 */
  uint32_t value;    /* +8 as Qor_Io_Outputs_Analog_Set takes it */
  uint32_t delay;    /* +12 how long the value holds, 1 to 4294967 (the sequence controller counts it in thousandths) */
} Qor_Io_Curve_Value_t;
QOR_STATIC_ASSERT(sizeof(Qor_Io_Curve_Value_t) == 16, "a curve value is 16 bytes");

/* The curves of one I/O port: handles 0 to 255. */
#define QOR_IO_CURVES_PER_PORT 256u

QOR_API uint32_t Qor_Io_Outputs_Analog_Curve_Init(uint32_t port, uint32_t flags, uint16_t output, uint32_t count,
                                                  const Qor_Io_Curve_Value_t* values, uint32_t* curve);
QOR_API uint32_t Qor_Io_Outputs_Analog_Curve_Start(uint32_t port, uint32_t flags, uint32_t startValue, uint32_t curve);
QOR_API uint32_t Qor_Io_Outputs_Analog_Curve_Stop(uint32_t port, uint32_t flags, uint32_t curve);
/* Frees the curve; 0 when the port has none. */
QOR_API uint32_t Qor_Io_Outputs_Analog_Curve_Reset(uint32_t port, uint32_t curve);
/* Each frees every curve of every port; the library calls the second as it is unloaded. */
QOR_API uint32_t Qor_Io_Outputs_Analog_Curve_InitCurveInfo(void);
QOR_API uint32_t Qor_Io_Outputs_Analog_Curve_ResetCurveInfo(void);

QOR_END_DECLS

#endif
