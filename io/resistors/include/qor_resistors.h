/* Programmable resistor decades of a resistor interface. A resistor is addressed by its index from 0; a value is in
 * ohms, of which the units and tens are not represented. On a device whose decades sit in FPGA registers the library
 * writes the registers through the daemon, on any other the firmware sets them. */
#ifndef QOR_RESISTORS_H
#define QOR_RESISTORS_H

#include "qor_types.h"

QOR_BEGIN_DECLS

/* A value read from a decade whose digits are all 0. */
#define QOR_RESISTORS_NO_VALUE 0xFFFFFFFFu

/* The number of decades of the port's device (2 or 0); not an error code. */
QOR_API uint32_t Qor_Resistors_GetNumberOfResistors(uint32_t port);
/* Sets resistor indexes[i] to values[i]. On an FPGA device the decades not named are switched off, and a value of
 * 10^9 or more is refused. */
QOR_API uint32_t Qor_Resistors_Values_Set(uint32_t port, uint32_t count, const uint32_t* indexes,
                                          const uint32_t* values);
/* values[i] gets the value of resistor indexes[i]. */
QOR_API uint32_t Qor_Resistors_Values_Get(uint32_t port, uint32_t count, const uint32_t* indexes, uint32_t* values);
QOR_API uint32_t Qor_Resistors_Reset(uint32_t port, uint32_t count, const uint32_t* indexes);

/* The firmware's commands alone, whatever the device. */
QOR_API uint32_t Qor_Resistors_Values_Set_Fw(uint32_t port, uint32_t count, const uint32_t* indexes,
                                             const uint32_t* values);
QOR_API uint32_t Qor_Resistors_Values_Get_Fw(uint32_t port, uint32_t count, const uint32_t* indexes, uint32_t* values);
QOR_API uint32_t Qor_Resistors_Reset_Fw(uint32_t port, uint32_t count, const uint32_t* indexes);

QOR_END_DECLS

#endif
