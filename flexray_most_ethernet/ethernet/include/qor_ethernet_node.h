/* The Ethernet controller's node: its local IPv4 and IPv6 addresses, VLANs, MAC address, MTU and data rate. The
 * qualifier words and prefix values belong to the firmware. Flags bit 0 of a record: its qualifier applies. */
#ifndef QOR_ETHERNET_NODE_H
#define QOR_ETHERNET_NODE_H

#include "qor_types.h"

QOR_BEGIN_DECLS

#define QOR_ETHERNET_NODE_QUALIFIED 0x01u
#define QOR_ETHERNET_NODE_MAX_IP4_ADDRESSES 100u
#define QOR_ETHERNET_NODE_MAX_IP6_ADDRESSES 100u
#define QOR_ETHERNET_NODE_MAX_VLANS 128u

typedef struct Qor_Ethernet_Node_Ip4Address_t {
  uint32_t flags;     /* +0 bit 0 */
  uint8_t address[4]; /* +4 */
  uint8_t mask[4];    /* +8 */
  uint32_t qualifier; /* +12 */
} Qor_Ethernet_Node_Ip4Address_t;
/* Fails the build if padding or a field change moves the size away from the offsets noted above: 4
   + 4 + 4 + 4 = 16 bytes. */
QOR_STATIC_ASSERT(sizeof(Qor_Ethernet_Node_Ip4Address_t) == 16, "IPv4 address is 16 bytes");

/* Names an IPv4 address to remove: the Ip4Address record without its mask, so qualifier moves up
   from +12 to +8. */
typedef struct Qor_Ethernet_Node_Ip4AddressKey_t {
  uint32_t flags;     /* +0 bit 0 */
  uint8_t address[4]; /* +4 */
  uint32_t qualifier; /* +8 */
} Qor_Ethernet_Node_Ip4AddressKey_t;
/* 4 + 4 + 4 = 12 bytes, with no padding between the fields. */
QOR_STATIC_ASSERT(sizeof(Qor_Ethernet_Node_Ip4AddressKey_t) == 12, "IPv4 address key is 12 bytes");

/* The IPv6 form carries a prefix byte in place of a mask; the three reserved bytes after it keep
   qualifier on a 4-byte boundary at +24. */
typedef struct Qor_Ethernet_Node_Ip6Address_t {
  uint32_t flags;      /* +0 bit 0 */
  uint8_t address[16]; /* +4 */
  uint8_t prefix;      /* +20 */
  uint8_t reserved[3]; /* +21 0 */
  uint32_t qualifier;  /* +24 */
} Qor_Ethernet_Node_Ip6Address_t;
/* 4 + 16 + 1 + 3 + 4 = 28 bytes; reserved must be 0, as its offset note gives. */
QOR_STATIC_ASSERT(sizeof(Qor_Ethernet_Node_Ip6Address_t) == 28, "IPv6 address is 28 bytes");

/* The IPv6 removal key drops prefix and its padding, so qualifier sits at +20 and the record is 4
   + 16 + 4 = 24 bytes. */
typedef struct Qor_Ethernet_Node_Ip6AddressKey_t {
  uint32_t flags;      /* +0 bit 0 */
  uint8_t address[16]; /* +4 */
  uint32_t qualifier;  /* +20 */
} Qor_Ethernet_Node_Ip6AddressKey_t;
QOR_STATIC_ASSERT(sizeof(Qor_Ethernet_Node_Ip6AddressKey_t) == 24, "IPv6 address key is 24 bytes");

/* Which addresses or MAC address to read; for the VLAN calls the qualifier is the VLAN value. */
typedef struct Qor_Ethernet_Node_Selection_t {
  uint32_t flags;     /* +0 */
  uint32_t qualifier; /* +4 */
} Qor_Ethernet_Node_Selection_t;
QOR_STATIC_ASSERT(sizeof(Qor_Ethernet_Node_Selection_t) == 8, "node selection is 8 bytes");

/* The MAC counterpart of the IPv4 record: 6 address bytes, then a 2-byte reserved field set to 0
   that keeps qualifier 4-byte aligned at +12. */
typedef struct Qor_Ethernet_Node_MacAddressSetting_t {
  uint32_t flags;     /* +0 bit 0 */
  uint8_t address[6]; /* +4 */
  uint16_t reserved;  /* +10 0 */
  uint32_t qualifier; /* +12 */
} Qor_Ethernet_Node_MacAddressSetting_t;
QOR_STATIC_ASSERT(sizeof(Qor_Ethernet_Node_MacAddressSetting_t) == 16, "MAC address setting is 16 bytes");

/* One row of an IPv4 list read back: only the address, the mask and a zero reserved word, with no
   flags or qualifier. */
typedef struct Qor_Ethernet_Node_Ip4Entry_t {
  uint8_t address[4]; /* +0 */
  uint8_t mask[4];    /* +4 */
  uint32_t reserved;  /* +8 0 */
} Qor_Ethernet_Node_Ip4Entry_t;
QOR_STATIC_ASSERT(sizeof(Qor_Ethernet_Node_Ip4Entry_t) == 12, "IPv4 entry is 12 bytes");

/* A list's count is the number of entries read; on "buffer too small" it is the firmware's count and no entry is
 * read. Entries past the count are 0. */
typedef struct Qor_Ethernet_Node_Ip4AddressList_t {
  uint32_t reserved;                                                         /* +0 0 */
  /* On "buffer too small" this holds the firmware's count, which can exceed the 100 entries, so
     compare it with QOR_ETHERNET_NODE_MAX_IP4_ADDRESSES before using it to index entries. */
  uint16_t count;                                                            /* +4 */
  uint16_t reserved2;                                                        /* +6 0 */
  Qor_Ethernet_Node_Ip4Entry_t entries[QOR_ETHERNET_NODE_MAX_IP4_ADDRESSES]; /* +8 */
} Qor_Ethernet_Node_Ip4AddressList_t;
/* An 8-byte head plus 100 entries of 12 bytes each: 8 + 1200 = 1208. */
QOR_STATIC_ASSERT(sizeof(Qor_Ethernet_Node_Ip4AddressList_t) == 1208, "IPv4 address list is 1208 bytes");

typedef struct Qor_Ethernet_Node_Ip6Entry_t {
  uint8_t address[16]; /* +0 */
  uint8_t prefix;      /* +16 */
  uint8_t reserved[3]; /* +17 0 */
} Qor_Ethernet_Node_Ip6Entry_t;
QOR_STATIC_ASSERT(sizeof(Qor_Ethernet_Node_Ip6Entry_t) == 20, "IPv6 entry is 20 bytes");

typedef struct Qor_Ethernet_Node_Ip6AddressList_t {
  uint32_t reserved;                                                         /* +0 0 */
  uint16_t count;                                                            /* +4 */
  uint16_t reserved2;                                                        /* +6 0 */
  Qor_Ethernet_Node_Ip6Entry_t entries[QOR_ETHERNET_NODE_MAX_IP6_ADDRESSES]; /* +8 */
} Qor_Ethernet_Node_Ip6AddressList_t;
/* An 8-byte head plus 100 entries of 20 bytes each: 8 + 2000 = 2008. */
QOR_STATIC_ASSERT(sizeof(Qor_Ethernet_Node_Ip6AddressList_t) == 2008, "IPv6 address list is 2008 bytes");

typedef struct Qor_Ethernet_Node_VlanList_t {
  uint32_t reserved;                           /* +0 0 */
  uint16_t count;                              /* +4 */
  uint16_t reserved2;                          /* +6 0 */
  /* Holds VLAN values as the same uint32_t words that a Selection's qualifier carries; count
     follows the rules given for the address lists. */
  uint32_t vlans[QOR_ETHERNET_NODE_MAX_VLANS]; /* +8 */
} Qor_Ethernet_Node_VlanList_t;
/* An 8-byte head plus 128 words of 4 bytes each: 8 + 512 = 520. */
QOR_STATIC_ASSERT(sizeof(Qor_Ethernet_Node_VlanList_t) == 520, "VLAN list is 520 bytes");

/* The MAC address read back; the offset notes give 0 for both reserved fields, and the 2-byte one
   pads the record to 12 bytes. */
typedef struct Qor_Ethernet_Node_MacAddress_t {
  uint32_t reserved;  /* +0 0 */
  uint8_t address[6]; /* +4 */
  uint16_t reserved2; /* +10 0 */
} Qor_Ethernet_Node_MacAddress_t;
QOR_STATIC_ASSERT(sizeof(Qor_Ethernet_Node_MacAddress_t) == 12, "MAC address is 12 bytes");

/* Adds one local IPv4 address with its mask to the port; the record is passed by const pointer. */
QOR_API uint32_t Qor_Ethernet_Node_LocalIp4Address_Add(uint32_t port, const Qor_Ethernet_Node_Ip4Address_t* address);
/* Removes by address and qualifier only, so the mask plays no part in the key. */
QOR_API uint32_t Qor_Ethernet_Node_LocalIp4Address_Remove(uint32_t port, const Qor_Ethernet_Node_Ip4AddressKey_t* key);
/* Fills list with the addresses the selection names; the count rules above separate a full read
   from "buffer too small". */
QOR_API uint32_t Qor_Ethernet_Node_LocalIp4Address_GetAll(uint32_t port, const Qor_Ethernet_Node_Selection_t* selection,
                                                          Qor_Ethernet_Node_Ip4AddressList_t* list);
QOR_API uint32_t Qor_Ethernet_Node_LocalIp6Address_Add(uint32_t port, const Qor_Ethernet_Node_Ip6Address_t* address);
QOR_API uint32_t Qor_Ethernet_Node_LocalIp6Address_Remove(uint32_t port, const Qor_Ethernet_Node_Ip6AddressKey_t* key);
QOR_API uint32_t Qor_Ethernet_Node_LocalIp6Address_GetAll(uint32_t port, const Qor_Ethernet_Node_Selection_t* selection,
                                                          Qor_Ethernet_Node_Ip6AddressList_t* list);
/* The selection's flags must be 0. */
QOR_API uint32_t Qor_Ethernet_Node_Vlan_Config(uint32_t port, const Qor_Ethernet_Node_Selection_t* vlan);
/* Takes the same Selection as Vlan_Config, whose qualifier gives the VLAN value to delete. */
QOR_API uint32_t Qor_Ethernet_Node_Vlan_Delete(uint32_t port, const Qor_Ethernet_Node_Selection_t* vlan);
/* flags must be 0. */
QOR_API uint32_t Qor_Ethernet_Node_Vlan_GetAll(uint32_t port, uint32_t flags, Qor_Ethernet_Node_VlanList_t* list);
/* The selection picks which MAC address is read, and the result is written to macAddress. */
QOR_API uint32_t Qor_Ethernet_Node_MacAddress_Get(uint32_t port, const Qor_Ethernet_Node_Selection_t* selection,
                                                  Qor_Ethernet_Node_MacAddress_t* macAddress);
/* The setting's qualifier applies only with QOR_ETHERNET_NODE_QUALIFIED set in its flags. */
QOR_API uint32_t Qor_Ethernet_Node_MacAddress_Set(uint32_t port, const Qor_Ethernet_Node_MacAddressSetting_t* setting);

QOR_API uint32_t Qor_Ethernet_Node_Mtu_Set(uint32_t port, uint32_t mtu);
QOR_API uint32_t Qor_Ethernet_Node_Mtu_Get(uint32_t port, uint32_t* mtu);
QOR_API uint32_t Qor_Ethernet_Node_DataRate_Set(uint32_t port, uint32_t dataRate);
QOR_API uint32_t Qor_Ethernet_Node_DataRate_Get(uint32_t port, uint32_t* dataRate);

QOR_END_DECLS

#endif
