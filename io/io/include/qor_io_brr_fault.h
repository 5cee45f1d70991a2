/* The fault switch of a BRR line: faults on its P-line and M-line and a common fault. These functions reach the port
 * whatever its interface type: the firmware's answer decides. */
#ifndef QOR_IO_BRR_FAULT_H
#define QOR_IO_BRR_FAULT_H

#include "qor_types.h"

QOR_BEGIN_DECLS

/* Fault values 1 to 4; a value the firmware reports beyond them reads as 0. */
#define QOR_IO_BRR_FAULT_FIRST 1u
#define QOR_IO_BRR_FAULT_LAST 4u
/* Property ids 0 and 1. */
#define QOR_IO_BRR_FAULT_MOST_PROPERTY_ID 1u
/* How long Qor_Io_BrrFault_Faults_Set waits for the firmware to finish switching. */
#define QOR_IO_BRR_FAULT_SWITCH_TIMEOUT_MS 500u

typedef struct Qor_Io_BrrFault_Faults_t {
  uint32_t flags;      /* +0 0 */
  uint8_t pLineFault;  /* +4 */
  uint8_t mLineFault;  /* +5 */
  uint8_t commonFault; /* +6 */
  uint8_t reserved;    /* +7 0 */
} Qor_Io_BrrFault_Faults_t;
QOR_STATIC_ASSERT(sizeof(Qor_Io_BrrFault_Faults_t) == 8, "a BRR fault record is 8 bytes");

typedef struct Qor_Io_BrrFault_State_t {
  uint32_t busy;       /* +0 1 while the firmware switches, else 0 */
  uint8_t pLineFault;  /* +4 */
  uint8_t mLineFault;  /* +5 */
  uint8_t commonFault; /* +6 */
  uint8_t zero;        /* +7 */
  uint32_t faultWord;  /* +8 */
} Qor_Io_BrrFault_State_t;
QOR_STATIC_ASSERT(sizeof(Qor_Io_BrrFault_State_t) == 12, "a BRR fault state is 12 bytes");

/* Sets the faults and waits until the firmware no longer reports itself busy; "timeout" ("timeout for operation
 * (firmware is busy)") when it still does after QOR_IO_BRR_FAULT_SWITCH_TIMEOUT_MS. */
QOR_API uint32_t Qor_Io_BrrFault_Faults_Set(uint32_t port, uint8_t channel, const Qor_Io_BrrFault_Faults_t* faults);
/* *flags must be 0. */
QOR_API uint32_t Qor_Io_BrrFault_Faults_Get(uint32_t port, uint8_t channel, const uint32_t* flags,
                                            Qor_Io_BrrFault_State_t* state);
QOR_API uint32_t Qor_Io_BrrFault_Property_SetById(uint32_t port, uint8_t channel, uint32_t propertyId, uint32_t value);
QOR_API uint32_t Qor_Io_BrrFault_Property_GetById(uint32_t port, uint8_t channel, uint32_t propertyId, uint32_t* value);

QOR_END_DECLS

#endif
