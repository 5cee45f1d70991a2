/* The records that the core library and the XML library share: a host network adapter and one listed interface.
 * The core's qor_network_adapters.h and qor_interface_list.h declare the calls that fill them. */
#ifndef QOR_INTERFACE_RECORDS_H
#define QOR_INTERFACE_RECORDS_H

#include "qor_types.h"

QOR_BEGIN_DECLS

/* One IPv4 adapter of the host. */
typedef struct Qor_NetworkAdapter_t {
  uint32_t address; /* network byte order */
  uint32_t netmask; /* network byte order */
} Qor_NetworkAdapter_t;

/* One interface of a connected device (40 bytes; callers may take fewer bytes per record, never more). */
typedef struct Qor_InterfaceData_t {
  uint8_t interfaceType;        /* +0 Qor_InterfaceType */
  uint8_t controllerNumber;     /* +1 */
  uint8_t interfaceNumber;      /* +2 */
  uint8_t communicationType;    /* +3 how the device is attached (Qor_HostCommunicationType; 6 for serial ports) */
  uint32_t hostInterfaceType;   /* +4 */
  uint32_t serialNumber;        /* +8 */
  uint32_t deviceNumber;        /* +12 serial ports: the position in the daemon's list */
  uint32_t ipAddress;           /* +16 the device's, or the USB-over-Ethernet adapter's; bytes in network order */
  uint16_t tcpPort;             /* +20 */
  uint8_t serialPortValue;      /* +22 serial ports: the port value of the daemon's entry */
  uint8_t position;             /* +23 cards: low byte of the slot position */
  uint32_t netmask;             /* +24 bytes in network order */
  uint32_t adapterSerialNumber; /* +28 USB over Ethernet: the adapter's serial number */
  uint32_t gateway;             /* +32 bytes in network order */
  uint32_t reserved;            /* +36 */
} Qor_InterfaceData_t;
QOR_STATIC_ASSERT(sizeof(Qor_InterfaceData_t) == 40, "Qor_InterfaceData_t is 40 bytes");
QOR_STATIC_ASSERT(offsetof(Qor_InterfaceData_t, tcpPort) == 20, "TCP port at 20");
QOR_STATIC_ASSERT(offsetof(Qor_InterfaceData_t, gateway) == 32, "gateway at 32");

QOR_END_DECLS

#endif
