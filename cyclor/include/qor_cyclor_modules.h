/* libqor_api_cyclor: the configuration of the firmware's modules beside COM: PDU router (module 1), PDU multiplexers
 * (3 and 10), CAN, FlexRay and broadcast transport interfaces (2, 7, 16), the Ethernet interface (17) and the socket
 * adaptor (11), network management (5, 8, 12), SecOC, crypto jobs and freshness values (13, 14, 15) and time
 * synchronisation (18, 19).
 *
 * Each operation checks the caller's record as COM's do (qor_cyclor_com.h: flags first, 0x20A0006; reserved fields,
 * 0x20A0005; enumerations in their ranges) and sends it under its module and id. Records are little endian, with the
 * offset of each field beside it. Fields without a name of their own are named by their offset (fieldN lies at byte
 * N); their meaning is the module's, and the library passes them through. reservedN must be zero. The firmware record
 * has the caller's layout unless said otherwise; where it is longer, zero bytes follow. */
#ifndef QOR_CYCLOR_MODULES_H
#define QOR_CYCLOR_MODULES_H

#include "qor_cyclor_types.h"

/* Every operation declared from here to QOR_END_DECLS takes the port as its first argument and
   returns a uint32_t status. The record-based ones read the caller's record through a const
   pointer and send what they build from it. */
QOR_BEGIN_DECLS

/* ---- PDU router (module 1): sources 0-16, targets 0-15 ---- */
typedef uint32_t Qor_Cyclor_PduRouter_RoutingPath_Target_t;
/* The firmware keeps a routing target in this one byte, while callers use the 32-bit type above.
   The translation accepts the targets 0-15 that routing records allow and stores each as it is, so
   target 9 becomes the byte 9. */
typedef uint8_t Cyclor_Param_PduRouter_Target_t;
/* ids 0 and 1, 8 bytes: u8 source or target; 3 zero bytes; u32 number. */
QOR_API uint32_t Qor_Cyclor_PduRouter_SourcePdu_MaxNumber(uint32_t port, uint32_t source, uint32_t number);
/* Id 1 uses the same 8-byte layout as id 0, with the target in the first byte. For example, target
   5 with number 200 goes out as 05 00 00 00 C8 00 00 00, the number little endian behind the three
   zero bytes. */
QOR_API uint32_t Qor_Cyclor_PduRouter_TargetPdu_MaxNumber(uint32_t port, uint32_t target, uint32_t number);
/* A target 0-15, unchanged. */
QOR_API uint32_t Qor_Cyclor_PduRouter_Translate_Target_Api2Fw(uint32_t port,
                                                              Qor_Cyclor_PduRouter_RoutingPath_Target_t target,
                                                              Cyclor_Param_PduRouter_Target_t* out);

/* id 2; 24 bytes are sent. */
typedef struct Qor_Cyclor_PduRouter_RoutingPath_Config_t {
  /* Only bits 0-2 may be set, so flags 0x7 is accepted and 0x8 is refused with 0x20A0006. This
     check runs before the reserved and range checks, so a record with both faults reports the
     flags. */
  uint32_t flags;     /* +0 bits 0-2 */
  /* Sources run one further than targets: 16 is a valid source but the same value in target is out
     of range. */
  uint8_t source;     /* +4 0-16 */
  uint8_t target;     /* +5 0-15 */
  /* Must be zero; a nonzero value draws 0x20A0005 once the flags have passed. */
  uint16_t reserved6; /* +6 */
  uint32_t field8;    /* +8 */
  uint32_t field12;   /* +12 */
} Qor_Cyclor_PduRouter_RoutingPath_Config_t;
/* The caller fills 16 bytes but 24 are sent, so the firmware receives these 16 followed by 8 zero
   bytes. The assertion keeps the offsets noted beside the fields true if a member is changed. */
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_PduRouter_RoutingPath_Config_t) == 16, "routing path is 16 bytes");
/* Checks the flags, reserved6 and the source and target ranges, then sends the 24-byte record to
   module 1 under id 2. */
QOR_API uint32_t Qor_Cyclor_PduRouter_RoutingPath_Config(uint32_t port,
                                                         const Qor_Cyclor_PduRouter_RoutingPath_Config_t* record);

/* id 3 */
typedef struct Qor_Cyclor_PduRouter_RoutingError_t {
  /* The same three flag bits as the routing path record: values 0x1 through 0x7 pass, and any
     higher bit fails. */
  uint32_t flags;     /* +0 bits 0-2 */
  /* errorMode takes 0, 1 or 2; a value of 3 is refused with 0x20A0007, the code this header notes
     beside such enumerations. */
  uint8_t errorMode;  /* +4 0-2 (0x20A0007) */
  uint8_t reserved5;  /* +5 */
  /* Source and target lie at +6 and +7 here, behind errorMode and a reserved byte, not at +4 and
     +5 as in the routing path record, so neither record can be read through the other's type. */
  uint8_t source;     /* +6 0-16 */
  uint8_t target;     /* +7 0-15 */
  /* The record ends with these 16 bytes, which the library hands on unread, giving 8 + 16 = 24
     bytes with no trailing padding. */
  uint8_t field8[16]; /* +8 */
} Qor_Cyclor_PduRouter_RoutingError_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_PduRouter_RoutingError_t) == 24, "routing error is 24 bytes");
QOR_API uint32_t Qor_Cyclor_PduRouter_RoutingError(uint32_t port, const Qor_Cyclor_PduRouter_RoutingError_t* record);

/* ---- PDU multiplexer (module 3) ---- */
/* ids 0, 2, 4, 6: u32 number. */
QOR_API uint32_t Qor_Cyclor_PduMux_MuxedTxPdu_MaxNumber(uint32_t port, uint32_t number);
/* The count operations take only a number, no record. Each count id is the even id just before the
   config id of its PDU kind, so id 2 counts what id 3 configures. */
QOR_API uint32_t Qor_Cyclor_PduMux_DemuxedTxPdu_MaxNumber(uint32_t port, uint32_t number);
QOR_API uint32_t Qor_Cyclor_PduMux_MuxedRxPdu_MaxNumber(uint32_t port, uint32_t number);
QOR_API uint32_t Qor_Cyclor_PduMux_DemuxedRxPdu_MaxNumber(uint32_t port, uint32_t number);

/* id 1 */
typedef struct Qor_Cyclor_PduMux_MuxedTxPdu_Config_t {
  /* No flag bits are defined for this record, so any nonzero flags word is refused with 0x20A0006. */
  uint32_t flags;      /* +0 none */
  uint32_t field4;     /* +4 */
  uint32_t field8;     /* +8 */
  uint8_t field12;     /* +12 */
  /* endianness accepts 0, 1 and 2, the same range as in the segment and multiplexed Rx records; 3
     is out of range. */
  uint8_t endianness;  /* +13 0-2 */
  uint16_t field14;    /* +14 */
  uint8_t field16;     /* +16 */
  uint8_t field17;     /* +17 */
  /* Two reserved bytes that must be zero; they place field20 on a four-byte boundary at +20. */
  uint16_t reserved18; /* +18 */
  uint32_t field20;    /* +20 */
} Qor_Cyclor_PduMux_MuxedTxPdu_Config_t;
/* The fields run from +0 to +23 with no gap, so the size is the offset of field20 plus four. */
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_PduMux_MuxedTxPdu_Config_t) == 24, "multiplexed Tx PDU is 24 bytes");
QOR_API uint32_t Qor_Cyclor_PduMux_MuxedTxPdu_Config(uint32_t port,
                                                     const Qor_Cyclor_PduMux_MuxedTxPdu_Config_t* record);

/* One entry of the segment table in the demultiplexed Tx record. Each entry is eight bytes, so
   entry i starts at byte 16 + 8 x i of that record; entry 2 starts at byte 32. */
typedef struct Qor_Cyclor_PduMux_Segment_t {
  uint16_t field0;      /* +0 */
  uint16_t field2;      /* +2 */
  /* The segment's own byte order, checked for 0-2 like the one in the multiplexed Tx record. */
  uint8_t endianness;   /* +4 0-2 */
  /* All three bytes of each segment must be zero. The message counts segments from 0, so a fault
     in the third entry is reported as segment 2. */
  uint8_t reserved5[3]; /* +5 "reserved bytes of segment %u have to be zero", from 0 */
} Qor_Cyclor_PduMux_Segment_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_PduMux_Segment_t) == 8, "segment is 8 bytes");

/* id 3: 16 + 8 x segmentCount bytes are sent. */
typedef struct Qor_Cyclor_PduMux_DemuxedTxPdu_Config_t {
  /* Bits 0-2 only, as in the PDU router records; since flags are checked first, 0x8 is refused
     before any segment is examined. */
  uint32_t flags;                            /* +0 bits 0-2 */
  uint32_t field4;                           /* +4 */
  uint32_t field8;                           /* +8 */
  /* A uint8_t, so the count can never exceed the 255 entries below. segmentCount 3 sends 16 + 24 =
     40 bytes, and 0 sends the 16-byte header alone. */
  uint8_t segmentCount;                      /* +12 */
  uint8_t field13;                           /* +13 */
  uint16_t reserved14;                       /* +14 */
  /* Only the first segmentCount entries go into the sent record; entries past the count are not
     part of it. */
  Qor_Cyclor_PduMux_Segment_t segments[255]; /* +16 */
} Qor_Cyclor_PduMux_DemuxedTxPdu_Config_t;
/* 2056 = 16 + 8 x 255, so a count of 255 sends the whole structure; the assertion also fixes the
   segment table at +16. */
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_PduMux_DemuxedTxPdu_Config_t) == 2056, "demultiplexed Tx PDU is 2056 bytes");
QOR_API uint32_t Qor_Cyclor_PduMux_DemuxedTxPdu_Config(uint32_t port,
                                                       const Qor_Cyclor_PduMux_DemuxedTxPdu_Config_t* record);

/* id 5 */
typedef struct Qor_Cyclor_PduMux_MuxedRxPdu_Config_t {
  /* As in the multiplexed Tx record, no flag bit is defined, so any nonzero value fails. */
  uint32_t flags;     /* +0 none */
  uint32_t field4;    /* +4 */
  uint8_t field8;     /* +8 */
  /* endianness sits at +9 here rather than +13, because this record has one word fewer before it. */
  uint8_t endianness; /* +9 0-2 */
  uint16_t field10;   /* +10 */
} Qor_Cyclor_PduMux_MuxedRxPdu_Config_t;
/* 12 bytes and no reserved field; endianness is its one ranged field. */
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_PduMux_MuxedRxPdu_Config_t) == 12, "multiplexed Rx PDU is 12 bytes");
QOR_API uint32_t Qor_Cyclor_PduMux_MuxedRxPdu_Config(uint32_t port,
                                                     const Qor_Cyclor_PduMux_MuxedRxPdu_Config_t* record);

/* id 7 */
typedef struct Qor_Cyclor_PduMux_DemuxedRxPdu_Config_t {
  /* Only bit 0 may be set: flags 0x1 passes, and 0x2 fails with 0x20A0006. */
  uint32_t flags;        /* +0 bit 0 */
  uint32_t field4;       /* +4 */
  uint32_t field8;       /* +8 */
  uint8_t field12;       /* +12 */
  /* The three reserved bytes fill the record to 16 and must be zero. */
  uint8_t reserved13[3]; /* +13 */
} Qor_Cyclor_PduMux_DemuxedRxPdu_Config_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_PduMux_DemuxedRxPdu_Config_t) == 16, "demultiplexed Rx PDU is 16 bytes");
QOR_API uint32_t Qor_Cyclor_PduMux_DemuxedRxPdu_Config(uint32_t port,
                                                       const Qor_Cyclor_PduMux_DemuxedRxPdu_Config_t* record);

/* ---- container PDUs (module 10) ---- */

/* id 0 */
typedef struct Qor_Cyclor_PduMux2_ContainerTxPdu_Config_t {
  uint32_t flags;          /* +0 bits 0-2 */
  uint32_t field4;         /* +4 */
  /* headerType and headerByteOrder each take 0 or 1. The container Rx record keeps both at the
     same offsets, +8 and +9. */
  uint8_t headerType;      /* +8 0-1 */
  uint8_t headerByteOrder; /* +9 0-1 */
  uint8_t field10;         /* +10 */
  /* triggerMode takes 0 or 1; field10, between the checked bytes, has no range and passes through. */
  uint8_t triggerMode;     /* +11 0-1 */
  /* Sixteen bytes passed on unread, ending the record at 12 + 16 = 28 bytes. */
  uint8_t field12[16];     /* +12 */
} Qor_Cyclor_PduMux2_ContainerTxPdu_Config_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_PduMux2_ContainerTxPdu_Config_t) == 28, "container Tx PDU is 28 bytes");
QOR_API uint32_t Qor_Cyclor_PduMux2_ContainerTxPdu_Config(uint32_t port,
                                                          const Qor_Cyclor_PduMux2_ContainerTxPdu_Config_t* record);

/* id 1 */
typedef struct Qor_Cyclor_PduMux2_ContainedTxPdu_Config_t {
  /* Bits 0 and 1: flags 0x3 is accepted, and 0x4 is refused with 0x20A0006. */
  uint32_t flags;              /* +0 bits 0, 1 */
  uint32_t field4;             /* +4 */
  uint32_t field8;             /* +8 */
  uint32_t field12;            /* +12 */
  /* collectionSemantics and trigger each take 0 or 1. The socket adaptor's PDU route has a field
     of the same name with the same range. */
  uint8_t collectionSemantics; /* +16 0-1 */
  uint8_t trigger;             /* +17 0-1 */
  /* Must be zero; it keeps field20 on a four-byte boundary at +20. */
  uint16_t reserved18;         /* +18 */
  uint32_t field20;            /* +20 */
} Qor_Cyclor_PduMux2_ContainedTxPdu_Config_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_PduMux2_ContainedTxPdu_Config_t) == 24, "contained Tx PDU is 24 bytes");
QOR_API uint32_t Qor_Cyclor_PduMux2_ContainedTxPdu_Config(uint32_t port,
                                                          const Qor_Cyclor_PduMux2_ContainedTxPdu_Config_t* record);

/* id 2 */
typedef struct Qor_Cyclor_PduMux2_ContainedRxPduPool_Config_t {
  /* The pool record is a zero flags word and one word passed through, 8 bytes in all. */
  uint32_t flags;  /* +0 none */
  uint32_t field4; /* +4 */
} Qor_Cyclor_PduMux2_ContainedRxPduPool_Config_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_PduMux2_ContainedRxPduPool_Config_t) == 8, "contained Rx PDU pool is 8 bytes");
QOR_API uint32_t Qor_Cyclor_PduMux2_ContainedRxPduPool_Config(
    uint32_t port, const Qor_Cyclor_PduMux2_ContainedRxPduPool_Config_t* record);

/* id 3 */
typedef struct Qor_Cyclor_PduMux2_ContainerRxPdu_Config_t {
  uint32_t flags;          /* +0 none */
  uint32_t field4;         /* +4 */
  uint8_t headerType;      /* +8 0-1 */
  uint8_t headerByteOrder; /* +9 0-1 */
  /* acceptionMode above 1 is refused with 0x20A0007; the two bytes before it are ranged 0-1 as
     well. */
  uint8_t acceptionMode;   /* +10 0-1 (0x20A0007) */
  /* The one reserved byte, which must be zero; it places field12 on a four-byte boundary. */
  uint8_t reserved11;      /* +11 */
  uint32_t field12;        /* +12 */
} Qor_Cyclor_PduMux2_ContainerRxPdu_Config_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_PduMux2_ContainerRxPdu_Config_t) == 16, "container Rx PDU is 16 bytes");
QOR_API uint32_t Qor_Cyclor_PduMux2_ContainerRxPdu_Config(uint32_t port,
                                                          const Qor_Cyclor_PduMux2_ContainerRxPdu_Config_t* record);

/* id 4 */
typedef struct Qor_Cyclor_PduMux2_ContainedRxPdu_Config_t {
  /* Only bit 0 may be set; the 16 bytes after it are passed through, making 4 + 16 = 20. */
  uint32_t flags;     /* +0 bit 0 */
  uint8_t field4[16]; /* +4 */
} Qor_Cyclor_PduMux2_ContainedRxPdu_Config_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_PduMux2_ContainedRxPdu_Config_t) == 20, "contained Rx PDU is 20 bytes");
QOR_API uint32_t Qor_Cyclor_PduMux2_ContainedRxPdu_Config(uint32_t port,
                                                          const Qor_Cyclor_PduMux2_ContainedRxPdu_Config_t* record);

/* ---- CAN interface (module 2) ---- */
/* ids 0 and 1: u32 number. */
QOR_API uint32_t Qor_Cyclor_CanIf_TxPdu_MaxNumber(uint32_t port, uint32_t number);
/* Tx counts go under id 0 and Rx counts under id 1, ahead of the Tx and Rx configs at ids 2 and 3. */
QOR_API uint32_t Qor_Cyclor_CanIf_RxPdu_MaxNumber(uint32_t port, uint32_t number);

/* id 2. Sent as 16 bytes with the flags behind the identifiers: field4, field8, field12-14, the flags, the message
 * flags, field16, 0 and a zero byte. */
typedef struct Qor_Cyclor_CanIf_TxPdu_Config_t {
  /* Bits 0-2; any other bit is refused with the message beside it. In the 16-byte firmware record,
     field4, field8 and field12-14 fill the first 11 bytes, and the flags follow as one byte at
     offset 11, which holds every allowed value. */
  uint32_t flags;        /* +0 bits 0-2 ("unknown command flag") */
  uint32_t field4;       /* +4 */
  uint32_t field8;       /* +8 */
  uint8_t field12;       /* +12 */
  uint8_t field13;       /* +13 */
  uint8_t field14;       /* +14 */
  /* Its own allowed bits are 0 and 1, so 0x4 draws "unknown message flag". It is taken with flags
     bit 1, as in flags 0x2 or 0x6. */
  uint8_t messageFlags;  /* +15 bits 0, 1 ("unknown message flag"); with flag bit 1 only */
  /* Taken with flags bit 2: flags 0x6 carries both messageFlags and field16, while flags 0x2
     carries messageFlags alone. */
  uint8_t field16;       /* +16 with flag bit 2 only */
  /* The three bytes past field16 must be zero, or the message beside them is reported. */
  uint8_t reserved17[3]; /* +17 "reserved bytes must be zero" */
} Qor_Cyclor_CanIf_TxPdu_Config_t;
/* 20 bytes here against 16 on the wire: the flags take one byte there instead of four, and the
   record closes with two bytes instead of three. */
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_CanIf_TxPdu_Config_t) == 20, "CAN Tx PDU is 20 bytes");
QOR_API uint32_t Qor_Cyclor_CanIf_TxPdu_Config(uint32_t port, const Qor_Cyclor_CanIf_TxPdu_Config_t* record);

/* id 3. Sent as 16 bytes: field4, field8, field12-14, the flags, field15 and 3 zero bytes. */
typedef struct Qor_Cyclor_CanIf_RxPdu_Config_t {
  /* Bits 0 and 1. As in the Tx record, the flags go out as the byte at offset 11, after field4,
     field8 and field12-14. */
  uint32_t flags;  /* +0 bits 0, 1 */
  uint32_t field4; /* +4 */
  uint32_t field8; /* +8 */
  uint8_t field12; /* +12 */
  uint8_t field13; /* +13 */
  uint8_t field14; /* +14 */
  /* field15 moves from +15 here to byte 12 of the firmware record, right after the flags byte, and
     three zero bytes close the record at 16. */
  uint8_t field15; /* +15 */
} Qor_Cyclor_CanIf_RxPdu_Config_t;
/* Both sides are 16 bytes, but the order differs, so the record is rearranged rather than copied
   byte for byte. */
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_CanIf_RxPdu_Config_t) == 16, "CAN Rx PDU is 16 bytes");
QOR_API uint32_t Qor_Cyclor_CanIf_RxPdu_Config(uint32_t port, const Qor_Cyclor_CanIf_RxPdu_Config_t* record);

/* id 4, 16 bytes: u32 baud rate; the 10 timing bytes (zero without timing; its bytes 10 and 11 are reserved); u8
 * controller; u8 0. */
QOR_API uint32_t Qor_Cyclor_CanIf_BaudRate_Config(uint32_t port, uint8_t controller, uint32_t baudRate,
                                                  const uint8_t timing[12]);

/* id 5 */
typedef struct Qor_Cyclor_CanIf_Controller_Config_t {
  uint32_t flags;    /* +0 bits 0, 1 */
  uint8_t field4;    /* +4 */
  /* fdMode takes 0 or 1 and is refused with 0x20A0007 above that; field4 and field6 on either side
     of it are passed through. */
  uint8_t fdMode;    /* +5 0-1 (0x20A0007) */
  uint8_t field6;    /* +6 */
  /* Must be zero; it fills the record to 8 bytes. */
  uint8_t reserved7; /* +7 */
} Qor_Cyclor_CanIf_Controller_Config_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_CanIf_Controller_Config_t) == 8, "CAN controller is 8 bytes");
QOR_API uint32_t Qor_Cyclor_CanIf_Controller_Config(uint32_t port, const Qor_Cyclor_CanIf_Controller_Config_t* record);

/* id 6 */
typedef struct Qor_Cyclor_CanIf_BaudRateFd_Config_t {
  /* Bits 0 and 1, so flags 0x4 is refused with 0x20A0006. */
  uint32_t flags;     /* +0 bits 0, 1 */
  uint32_t field4;    /* +4 */
  uint8_t field8[11]; /* +8 */
  /* Must be zero. Together with the 11 bytes before it, it fills +8 to +19, so field20 lands on a
     four-byte boundary. */
  uint8_t reserved19; /* +19 */
  uint32_t field20;   /* +20 */
} Qor_Cyclor_CanIf_BaudRateFd_Config_t;
/* 4 + 4 + 11 + 1 + 4 = 24 bytes. */
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_CanIf_BaudRateFd_Config_t) == 24, "CAN FD baud rate is 24 bytes");
QOR_API uint32_t Qor_Cyclor_CanIf_BaudRateFd_Config(uint32_t port, const Qor_Cyclor_CanIf_BaudRateFd_Config_t* record);

/* ---- FlexRay interface (module 7): channels 0-2 ---- */
/* ids 12 and 13: u32 number. */
QOR_API uint32_t Qor_Cyclor_FlexRayIf_TxPdu_MaxNumber(uint32_t port, uint32_t number);
/* The FlexRay Tx and Rx counts use ids 12 and 13, numbered apart from the ids of the records
   below. */
QOR_API uint32_t Qor_Cyclor_FlexRayIf_RxPdu_MaxNumber(uint32_t port, uint32_t number);

/* id 0 (no flags word) */
typedef struct Qor_Cyclor_FlexRayIf_Cluster_Config_t {
  /* With no flags word, the record starts directly with field0. Its checked fields are channel and
     reserved35. */
  uint8_t field0;     /* +0 */
  uint8_t field1;     /* +1 */
  uint16_t field2;    /* +2 */
  uint16_t field4;    /* +4 */
  uint16_t field6;    /* +6 */
  uint16_t field8;    /* +8 */
  /* Byte arrays of 6 and 4 bytes sit between 16-bit fields, keeping each uint16_t on an even
     offset: field16 at +16, field22 at +22 and field30 at +30. */
  uint8_t field10[6]; /* +10 */
  uint16_t field16;   /* +16 */
  uint8_t field18[4]; /* +18 */
  uint16_t field22;   /* +22 */
  uint8_t field24[6]; /* +24 */
  uint16_t field30;   /* +30 */
  uint8_t field32;    /* +32 */
  /* channel takes 0, 1 or 2, the range given for every FlexRay channel; 3 is refused. */
  uint8_t channel;    /* +33 0-2 */
  uint8_t field34;    /* +34 */
  uint8_t reserved35; /* +35 */
} Qor_Cyclor_FlexRayIf_Cluster_Config_t;
/* 36 bytes, ending with a reserved byte that must be zero. */
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_FlexRayIf_Cluster_Config_t) == 36, "FlexRay cluster is 36 bytes");
QOR_API uint32_t Qor_Cyclor_FlexRayIf_Cluster_Config(uint32_t port,
                                                     const Qor_Cyclor_FlexRayIf_Cluster_Config_t* record);

/* id 1 (a flags byte) */
typedef struct Qor_Cyclor_FlexRayIf_Controller_Config_t {
  /* The flags here are one byte, not a word, so only bits 0 and 1 of that byte may be set, and
     field1 begins at +1. */
  uint8_t flags;       /* +0 bits 0, 1 */
  uint8_t field1[7];   /* +1 */
  uint16_t field8;     /* +8 */
  uint16_t field10;    /* +10 */
  uint8_t field12[4];  /* +12 */
  uint32_t field16;    /* +16 */
  uint8_t field20[4];  /* +20 */
  /* Four 16-bit values from +24 to +31, before field32 at +32. */
  uint16_t field24[4]; /* +24 */
  uint32_t field32;    /* +32 */
  uint8_t field36[8];  /* +36 with the channel */
} Qor_Cyclor_FlexRayIf_Controller_Config_t;
/* 44 bytes with no reserved field: 1 + 7 + 2 + 2 + 4 + 4 + 4 + 8 + 4 + 8. */
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_FlexRayIf_Controller_Config_t) == 44, "FlexRay controller is 44 bytes");
QOR_API uint32_t Qor_Cyclor_FlexRayIf_Controller_Config(uint32_t port,
                                                        const Qor_Cyclor_FlexRayIf_Controller_Config_t* record);

/* id 4 */
typedef struct Qor_Cyclor_FlexRayIf_Pdu_Config_t {
  /* No flag bit is defined, so any nonzero value is refused. */
  uint32_t flags;      /* +0 none */
  uint32_t field4;     /* +4 */
  uint8_t field8;      /* +8 */
  uint8_t field9;      /* +9 */
  /* Must be zero; it fills the record to 12 bytes. */
  uint16_t reserved10; /* +10 */
} Qor_Cyclor_FlexRayIf_Pdu_Config_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_FlexRayIf_Pdu_Config_t) == 12, "FlexRay PDU is 12 bytes");
QOR_API uint32_t Qor_Cyclor_FlexRayIf_Pdu_Config(uint32_t port, const Qor_Cyclor_FlexRayIf_Pdu_Config_t* record);

/* id 5 */
typedef struct Qor_Cyclor_FlexRayIf_LPdu_Config_t {
  /* Bits 0 and 1; the four bytes from +8 are passed through, and the record has no reserved field. */
  uint32_t flags;  /* +0 bits 0, 1 */
  uint32_t field4; /* +4 */
  uint8_t field8;  /* +8 */
  uint8_t field9;  /* +9 */
  uint8_t field10; /* +10 */
  uint8_t field11; /* +11 */
} Qor_Cyclor_FlexRayIf_LPdu_Config_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_FlexRayIf_LPdu_Config_t) == 12, "FlexRay frame is 12 bytes");
QOR_API uint32_t Qor_Cyclor_FlexRayIf_LPdu_Config(uint32_t port, const Qor_Cyclor_FlexRayIf_LPdu_Config_t* record);

/* id 8 */
typedef struct Qor_Cyclor_FlexRayIf_PduInLPdu_Config_t {
  /* Only bit 0 may be set. */
  uint32_t flags;   /* +0 bit 0 */
  uint32_t field4;  /* +4 */
  uint32_t field8;  /* +8 */
  /* field12 is 16 bits wide and is followed by two single bytes that end the record at 16. */
  uint16_t field12; /* +12 */
  uint8_t field14;  /* +14 */
  uint8_t field15;  /* +15 */
} Qor_Cyclor_FlexRayIf_PduInLPdu_Config_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_FlexRayIf_PduInLPdu_Config_t) == 16, "FlexRay PDU in frame is 16 bytes");
QOR_API uint32_t Qor_Cyclor_FlexRayIf_PduInLPdu_Config(uint32_t port,
                                                       const Qor_Cyclor_FlexRayIf_PduInLPdu_Config_t* record);

/* id 9 */
typedef struct Qor_Cyclor_FlexRayIf_FrameTrigger_Config_t {
  /* Five flag bits, 0-4: flags 0x1F is accepted, and 0x20 is refused with 0x20A0006. */
  uint32_t flags;     /* +0 bits 0-4 */
  uint32_t field4;    /* +4 */
  uint16_t field8;    /* +8 */
  uint8_t field10;    /* +10 */
  uint8_t field11;    /* +11 */
  uint8_t field12;    /* +12 */
  uint8_t field13;    /* +13 */
  /* Checked for 0-2 like the cluster's channel, here at +14. */
  uint8_t channel;    /* +14 0-2 */
  /* Must be zero. */
  uint8_t reserved15; /* +15 */
} Qor_Cyclor_FlexRayIf_FrameTrigger_Config_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_FlexRayIf_FrameTrigger_Config_t) == 16, "FlexRay frame trigger is 16 bytes");
QOR_API uint32_t Qor_Cyclor_FlexRayIf_FrameTrigger_Config(uint32_t port,
                                                          const Qor_Cyclor_FlexRayIf_FrameTrigger_Config_t* record);

/* ids 14 (Tx) and 15 (Rx) */
typedef struct Qor_Cyclor_FlexRayIf_TxPdu_Config_t {
  /* The Tx and Rx records share this layout but not their flags. Flags 0x2 passes as a Tx record
     but is refused as an Rx record, where only bit 0 is allowed. */
  uint32_t flags;      /* +0 Tx bits 0-2, Rx bit 0 */
  uint32_t field4;     /* +4 */
  uint32_t field8;     /* +8 */
  uint8_t field12;     /* +12 */
  uint8_t field13;     /* +13 */
  /* Must be zero in both uses. */
  uint16_t reserved14; /* +14 */
} Qor_Cyclor_FlexRayIf_TxPdu_Config_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_FlexRayIf_TxPdu_Config_t) == 16, "FlexRay Tx and Rx PDU is 16 bytes");
/* The Rx type is this same structure under another name, so one record value serves either call
   without conversion. */
typedef Qor_Cyclor_FlexRayIf_TxPdu_Config_t Qor_Cyclor_FlexRayIf_RxPdu_Config_t;
/* Sends under id 14, checking flags against bits 0-2. */
QOR_API uint32_t Qor_Cyclor_FlexRayIf_TxPdu_Config(uint32_t port, const Qor_Cyclor_FlexRayIf_TxPdu_Config_t* record);
/* Sends under id 15, checking flags against bit 0 alone. */
QOR_API uint32_t Qor_Cyclor_FlexRayIf_RxPdu_Config(uint32_t port, const Qor_Cyclor_FlexRayIf_RxPdu_Config_t* record);

/* ---- broadcast transport (module 16) ---- */

/* id 0; 28 bytes are sent. */
typedef struct Qor_Cyclor_BroadcastTpC1_TxAdaptor_t {
  /* Only bit 0 may be set. */
  uint32_t flags;   /* +0 bit 0 */
  uint32_t field4;  /* +4 */
  uint32_t field8;  /* +8 */
  uint32_t field12; /* +12 */
  uint16_t field16; /* +16 */
  uint16_t field18; /* +18 */
  /* The caller's record is 24 bytes but 28 are sent, so four zero bytes follow field20 in the
     firmware record. */
  uint32_t field20; /* +20 */
} Qor_Cyclor_BroadcastTpC1_TxAdaptor_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_BroadcastTpC1_TxAdaptor_t) == 24, "broadcast Tx adaptor is 24 bytes");
QOR_API uint32_t Qor_Cyclor_BroadcastTpC1_TxAdaptor(uint32_t port, const Qor_Cyclor_BroadcastTpC1_TxAdaptor_t* record);

/* id 1 */
typedef struct Qor_Cyclor_BroadcastTpC1_RxAdaptor_t {
  /* No flag bit is defined. */
  uint32_t flags;   /* +0 none */
  uint32_t field4;  /* +4 */
  uint32_t field8;  /* +8 */
  uint32_t field12; /* +12 */
  uint16_t field16; /* +16 */
  /* The Rx record stops after field18, at 20 bytes; it lacks the Tx record's field20. */
  uint16_t field18; /* +18 */
} Qor_Cyclor_BroadcastTpC1_RxAdaptor_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_BroadcastTpC1_RxAdaptor_t) == 20, "broadcast Rx adaptor is 20 bytes");
QOR_API uint32_t Qor_Cyclor_BroadcastTpC1_RxAdaptor(uint32_t port, const Qor_Cyclor_BroadcastTpC1_RxAdaptor_t* record);

/* ---- Ethernet interface (module 17; at run time command 44): VLAN ids 0-4095 ("VlanId wrong") ---- */

/* module 17 id 0; a field the flags do not ask for goes out as zero. */
typedef struct Qor_Cyclor_EthIf_Controller_Config_t {
  /* Bits 0-3. Flags 0xF sends operationMode, field12, field16 and field20, while flags 0 sends all
     four as zero. */
  uint32_t flags;         /* +0 bits 0-3 */
  uint8_t field4;         /* +4 */
  /* Three reserved bytes that must be zero. */
  uint8_t reserved5[3];   /* +5 */
  /* Checked for 0-2; 3 is out of range. */
  uint32_t operationMode; /* +8 0-2; sent with flag bit 0 */
  uint32_t field12;       /* +12 sent with flag bits 0, 1 */
  uint32_t field16;       /* +16 sent with flag bits 0-2 */
  uint32_t field20;       /* +20 sent with flag bits 0-3 */
} Qor_Cyclor_EthIf_Controller_Config_t;
/* 24 bytes; each later field needs more of the flag bits than the one before it. */
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_EthIf_Controller_Config_t) == 24, "Ethernet controller is 24 bytes");
/* Sent under module 17 id 0 at configuration time, unlike the IP address and VLAN operations,
   which go out under command 44. */
QOR_API uint32_t Qor_Cyclor_EthIf_Controller_Config(uint32_t port, const Qor_Cyclor_EthIf_Controller_Config_t* record);

/* command 44 sub 0: {u32 0, u32 0, field4-7, the address, u16 VLAN id, 2 zero bytes}. */
typedef struct Qor_Cyclor_EthIf_IpAddr_t {
  /* Checked against bit 0 but left out of the sent record, whose first word is 0 for this
     sub-command. */
  uint32_t flags;      /* +0 bit 0; not sent */
  uint8_t field4;      /* +4 */
  uint8_t field5;      /* +5 */
  /* 0 or 1; other values are refused. */
  uint8_t addressType; /* +6 0-1 */
  uint8_t field7;      /* +7 */
  /* Sixteen address bytes, sent as they are after field4-7. */
  uint8_t address[16]; /* +8 */
  /* Checked for 0-4095 ("VlanId wrong") and then narrowed to u16, which the range makes lossless;
     4095 goes out as FF 0F. */
  uint32_t vlanId;     /* +24 sent as u16 */
} Qor_Cyclor_EthIf_IpAddr_t;
/* The sent record is 4 + 4 + 4 + 16 + 2 + 2 = 32 bytes, four more than the caller's 28. */
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_EthIf_IpAddr_t) == 28, "IP address is 28 bytes");
QOR_API uint32_t Qor_Cyclor_EthIf_IpAddr_Add(uint32_t port, const Qor_Cyclor_EthIf_IpAddr_t* record);

/* command 44 sub 1: {u32 1, u32 0, field4, field5, u16 0, u16 VLAN id, 2 zero bytes}. */
typedef struct Qor_Cyclor_EthIf_Vlan_Config_t {
  /* No flag bit is defined. */
  uint32_t flags;     /* +0 none */
  uint8_t field4;     /* +4 */
  uint8_t field5;     /* +5 */
  /* Must be zero. */
  uint16_t reserved6; /* +6 */
  /* Narrowed to u16 like the IP record's VLAN id; for example, VLAN 100 goes out as 64 00. */
  uint32_t vlanId;    /* +8 sent as u16 */
} Qor_Cyclor_EthIf_Vlan_Config_t;
/* The sent record is 4 + 4 + 1 + 1 + 2 + 2 + 2 = 16 bytes. Its first word is 1, where the IP
   address record's is 0, matching the sub-command number. */
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_EthIf_Vlan_Config_t) == 12, "VLAN is 12 bytes");
QOR_API uint32_t Qor_Cyclor_EthIf_Vlan_Config(uint32_t port, const Qor_Cyclor_EthIf_Vlan_Config_t* record);

/* ---- socket adaptor (module 11; at run time command 41) ----
 * Socket connection groups, socket connections, socket routes (received PDUs), PDU routes (transmitted PDUs) with
 * their destinations, and routing groups, each under the id at byte 4 of its record. Flags words whose bits are not
 * listed reach the socket adaptor as given. */

/* id 0; 84 bytes are sent. */
typedef struct Qor_Cyclor_SoAd_SoConGroup_Config_t {
  /* Bits 0-3 here; two further flags words follow at +8 and +12, each checked against its own set. */
  uint32_t flags;      /* +0 bits 0-3 */
  uint32_t field4;     /* +4 */
  /* Bits 0-2, so 0x8 in this word is refused even though the same value is allowed at +0. */
  uint32_t flags8;     /* +8 bits 0-2 */
  uint32_t flags12;    /* +12 bits 0-3 */
  /* protocol takes 0-3; 4 is refused with 0x20A0007. */
  uint8_t protocol;    /* +16 0-3 (0x20A0007) */
  uint8_t field17;     /* +17 */
  uint8_t field18;     /* +18 */
  uint8_t reserved19;  /* +19 */
  /* At most 20 bits: 0xFFFFF is accepted and 0x100000 is refused. */
  uint32_t flowLabel;  /* +20 at most 0xFFFFF */
  /* 0-4095, as in the Ethernet records; 4096 is out of range. */
  uint32_t vlanId;     /* +24 0-4095 */
  uint8_t field28;     /* +28 */
  uint8_t field29;     /* +29 */
  uint16_t field30;    /* +30 */
  uint8_t field32[16]; /* +32 */
  uint16_t field48;    /* +48 */
  /* Must be zero. */
  uint16_t reserved50; /* +50 */
  /* Six words passed through, from +52 to +75, end the caller's record. */
  uint32_t field52[6]; /* +52 */
} Qor_Cyclor_SoAd_SoConGroup_Config_t;
/* The caller fills 76 bytes and 84 are sent, so eight zero bytes follow. */
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_SoAd_SoConGroup_Config_t) == 76, "socket connection group is 76 bytes");
QOR_API uint32_t Qor_Cyclor_SoAd_SoConGroup_Config(uint32_t port, const Qor_Cyclor_SoAd_SoConGroup_Config_t* record);

/* id 1 */
typedef struct Qor_Cyclor_SoAd_SoCon_Config_t {
  /* No bits are listed, so this word reaches the socket adaptor as given. */
  uint32_t flags;      /* +0 */
  uint32_t field4;     /* +4 */
  uint32_t field8;     /* +8 */
  uint16_t field12;    /* +12 */
  uint16_t field14;    /* +14 */
  /* Sixteen address bytes passed through. */
  uint8_t address[16]; /* +16 */
  uint32_t field32;    /* +32 */
  uint32_t field36;    /* +36 */
  uint32_t field40;    /* +40 */
} Qor_Cyclor_SoAd_SoCon_Config_t;
/* 44 bytes: three words, two 16-bit fields, 16 address bytes and three more words. */
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_SoAd_SoCon_Config_t) == 44, "socket connection is 44 bytes");
QOR_API uint32_t Qor_Cyclor_SoAd_SoCon_Config(uint32_t port, const Qor_Cyclor_SoAd_SoCon_Config_t* record);

/* A socket connection that a route reaches. */
typedef struct Qor_Cyclor_SoAd_SoConRef_t {
  /* The referenced socket connection's id, passed through. */
  uint32_t soConId; /* +0 */
  /* Only bit 0 may be set; any other bit draws "Flag in ConRefs invalid" for that reference. */
  uint32_t flags;   /* +4 bit 0 ("Flag in ConRefs invalid") */
} Qor_Cyclor_SoAd_SoConRef_t;
/* Eight bytes, so reference i starts 8 x i bytes into a reference table. */
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_SoAd_SoConRef_t) == 8, "socket connection reference is 8 bytes");

/* Bounds both reference tables and both routing-group tables of the route records; the counts may
   not exceed it. */
#define QOR_CYCLOR_SOAD_MAX_REFS 128u

/* id 2: 20 + 8 x soConRefCount + 4 x routingGroupCount bytes are sent, the references first. */
typedef struct Qor_Cyclor_SoAd_SoRoute_Config_t {
  /* No flag bit is defined for the socket route record. */
  uint32_t flags;                                                 /* +0 none */
  uint32_t field4;                                                /* +4 */
  uint32_t field8;                                                /* +8 */
  /* At most 128. For example, 2 references and 3 routing groups send 20 + 16 + 12 = 48 bytes. */
  uint32_t soConRefCount;                                         /* +12 at most 128 */
  uint32_t routingGroupCount;                                     /* +16 at most 128 */
  /* In the sent record, the routing group ids follow the last used reference, so with 2 references
     they begin at byte 36, not at +1044. */
  Qor_Cyclor_SoAd_SoConRef_t soConRefs[QOR_CYCLOR_SOAD_MAX_REFS]; /* +20 */
  uint32_t routingGroupIds[QOR_CYCLOR_SOAD_MAX_REFS];             /* +1044 */
} Qor_Cyclor_SoAd_SoRoute_Config_t;
/* 20 + 8 x 128 + 4 x 128 = 1556, the full record when both counts are 128. */
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_SoAd_SoRoute_Config_t) == 1556, "socket route is 1556 bytes");
QOR_API uint32_t Qor_Cyclor_SoAd_SoRoute_Config(uint32_t port, const Qor_Cyclor_SoAd_SoRoute_Config_t* record);

/* Sized so that the PDU route fills 32760 bytes: 16 + 4 x 8186. */
#define QOR_CYCLOR_SOAD_MAX_PDU_ROUTE_IDS 8186u

/* id 3: 16 + 4 x count bytes are sent. */
typedef struct Qor_Cyclor_SoAd_PduRoute_Config_t {
  /* No bits are listed, so this word reaches the socket adaptor as given. */
  uint32_t flags;                                  /* +0 */
  uint32_t field4;                                 /* +4 */
  /* 0 or 1. */
  uint8_t collectionSemantics;                     /* +8 0-1 */
  uint8_t reserved9[3];                            /* +9 */
  /* The number of ids sent; count 10 sends 16 + 40 = 56 bytes. */
  uint32_t count;                                  /* +12 */
  /* Only the first count ids are sent. */
  uint32_t ids[QOR_CYCLOR_SOAD_MAX_PDU_ROUTE_IDS]; /* +16 */
} Qor_Cyclor_SoAd_PduRoute_Config_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_SoAd_PduRoute_Config_t) == 32760, "PDU route is 32760 bytes");
QOR_API uint32_t Qor_Cyclor_SoAd_PduRoute_Config(uint32_t port, const Qor_Cyclor_SoAd_PduRoute_Config_t* record);

/* id 4 */
typedef struct Qor_Cyclor_SoAd_RoutingGroup_Config_t {
  /* No flag bit is defined. */
  uint32_t flags;  /* +0 none */
  uint32_t field4; /* +4 */
} Qor_Cyclor_SoAd_RoutingGroup_Config_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_SoAd_RoutingGroup_Config_t) == 8, "routing group is 8 bytes");
QOR_API uint32_t Qor_Cyclor_SoAd_RoutingGroup_Config(uint32_t port,
                                                     const Qor_Cyclor_SoAd_RoutingGroup_Config_t* record);

/* id 5: 24 + 8 x soConRefCount + 4 x routingGroupCount bytes are sent, the references first. */
typedef struct Qor_Cyclor_SoAd_PduRouteDest_Config_t {
  /* No flag bit is defined. */
  uint32_t flags;                                                 /* +0 none */
  uint32_t field4;                                                /* +4 */
  uint32_t field8;                                                /* +8 */
  /* At most 128, like routingGroupCount. One reference and no routing groups send 24 + 8 = 32
     bytes. */
  uint32_t soConRefCount;                                         /* +12 at most 128 */
  uint32_t routingGroupCount;                                     /* +16 at most 128 */
  /* 0 or 1. This byte and the three after it make the header 24 bytes, four more than the socket
     route's, so the references start at +24. */
  uint8_t udpTriggerMode;                                         /* +20 0-1 */
  /* Must be zero. */
  uint8_t reserved21[3];                                          /* +21 */
  Qor_Cyclor_SoAd_SoConRef_t soConRefs[QOR_CYCLOR_SOAD_MAX_REFS]; /* +24 */
  /* Sent right behind the last used reference, at byte 24 + 8 x soConRefCount. */
  uint32_t routingGroupIds[QOR_CYCLOR_SOAD_MAX_REFS];             /* +1048 */
} Qor_Cyclor_SoAd_PduRouteDest_Config_t;
/* 24 + 8 x 128 + 4 x 128 = 1560. */
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_SoAd_PduRouteDest_Config_t) == 1560, "PDU route destination is 1560 bytes");
QOR_API uint32_t Qor_Cyclor_SoAd_PduRouteDest_Config(uint32_t port,
                                                     const Qor_Cyclor_SoAd_PduRouteDest_Config_t* record);

/* At run time: the next free id of each kind (flags: none). */
QOR_API uint32_t Qor_Cyclor_SoAd_SoConGroup_GetFreeSoConGroupId(uint32_t port, uint32_t flags, uint32_t* id);
/* Each getter writes the next free id of its kind to *id; a nonzero flags word is refused. */
QOR_API uint32_t Qor_Cyclor_SoAd_SoCon_GetFreeSoConId(uint32_t port, uint32_t flags, uint32_t* id);
QOR_API uint32_t Qor_Cyclor_SoAd_SoRoute_GetFreeRxPduId(uint32_t port, uint32_t flags, uint32_t* id);
QOR_API uint32_t Qor_Cyclor_SoAd_PduRoute_GetFreeTxPduId(uint32_t port, uint32_t flags, uint32_t* id);
QOR_API uint32_t Qor_Cyclor_SoAd_RoutingGroup_GetFreeRoutingGroupId(uint32_t port, uint32_t flags, uint32_t* id);
/* Deletion by id (flags: none). */
QOR_API uint32_t Qor_Cyclor_SoAd_SoConGroup_Delete(uint32_t port, uint32_t flags, uint32_t id);
/* Each deletion names the id to remove; flags must be zero. */
QOR_API uint32_t Qor_Cyclor_SoAd_SoCon_Delete(uint32_t port, uint32_t flags, uint32_t id);
QOR_API uint32_t Qor_Cyclor_SoAd_SoRoute_Delete(uint32_t port, uint32_t flags, uint32_t id);
QOR_API uint32_t Qor_Cyclor_SoAd_PduRoute_Delete(uint32_t port, uint32_t flags, uint32_t id);
QOR_API uint32_t Qor_Cyclor_SoAd_RoutingGroup_Delete(uint32_t port, uint32_t flags, uint32_t id);
/* A socket connection opened or closed (flags: bit 0, passed on). */
QOR_API uint32_t Qor_Cyclor_SoAd_SoCon_Open(uint32_t port, uint32_t flags, uint32_t id);
/* Open and close pass bit 0 of flags on to the socket adaptor; no other bit is listed. */
QOR_API uint32_t Qor_Cyclor_SoAd_SoCon_Close(uint32_t port, uint32_t flags, uint32_t id);
/* The socket connection's state as the socket adaptor numbers it (flags: none). */
QOR_API uint32_t Qor_Cyclor_SoAd_SoCon_GetState(uint32_t port, uint32_t flags, uint32_t id, uint32_t* state);
/* Init and DeInit take only the port. */
QOR_API uint32_t Qor_Cyclor_SoAd_Init(uint32_t port);
QOR_API uint32_t Qor_Cyclor_SoAd_DeInit(uint32_t port);

/* Routing switched on (sub 12) or off (sub 13). */
typedef struct Qor_Cyclor_SoAd_Routing_t {
  /* No bits are listed, so the flags reach the socket adaptor as given. */
  uint32_t flags;  /* +0 */
  uint32_t field4; /* +4 */
  uint32_t field8; /* +8 */
} Qor_Cyclor_SoAd_Routing_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_SoAd_Routing_t) == 12, "routing switch is 12 bytes");
/* Enable and disable share this record and differ only in the sub-command, 12 or 13. */
QOR_API uint32_t Qor_Cyclor_SoAd_Routing_Enable(uint32_t port, const Qor_Cyclor_SoAd_Routing_t* record);
QOR_API uint32_t Qor_Cyclor_SoAd_Routing_Disable(uint32_t port, const Qor_Cyclor_SoAd_Routing_t* record);

/* sub 14 */
typedef struct Qor_Cyclor_SoAd_SoCon_RemoteAddr_t {
  uint32_t flags;      /* +0 */
  /* The socket connection whose remote address is set. */
  uint32_t soConId;    /* +4 */
  uint8_t address[16]; /* +8 */
  uint16_t field24;    /* +24 */
  /* Must be zero. */
  uint16_t reserved26; /* +26 */
} Qor_Cyclor_SoAd_SoCon_RemoteAddr_t;
/* 28 bytes: flags, id, 16 address bytes, field24 and two reserved bytes. */
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_SoAd_SoCon_RemoteAddr_t) == 28, "remote address is 28 bytes");
QOR_API uint32_t Qor_Cyclor_SoAd_SoCon_RemoteAddr_Set(uint32_t port, const Qor_Cyclor_SoAd_SoCon_RemoteAddr_t* record);

/* ---- network management (modules 5, 8, 12) ----
 * NM PDU positions: the byte of a field in the NM PDU, or 255 where the PDU does not carry it. */

/* module 5 id 0; 60 bytes are sent. */
typedef struct Qor_Cyclor_CanNm_Autosar_Config_t {
  /* Bits 0-4; 0x20 is refused. */
  uint32_t flags;        /* +0 bits 0-4 */
  uint8_t field4;        /* +4 */
  uint8_t field5;        /* +5 */
  uint8_t field6;        /* +6 */
  /* reserved7 and reserved14 must both be zero. */
  uint8_t reserved7;     /* +7 */
  uint32_t field8;       /* +8 */
  uint16_t field12;      /* +12 */
  uint16_t reserved14;   /* +14 */
  uint8_t field16[16];   /* +16 */
  uint32_t field32;      /* +32 */
  uint32_t field36;      /* +36 */
  /* 0 or 1 names a byte of the NM PDU, and 255 says the PDU does not carry this field; 2 to 254
     are refused. */
  uint8_t nidPosition;   /* +40 0, 1, 255 */
  uint8_t cbvPosition;   /* +41 0, 1, 255 */
  /* Allows one more position than the two before it: 0, 1, 2 or 255. */
  uint8_t statePosition; /* +42 0-2, 255 */
  uint8_t field43;       /* +43 */
  uint8_t field44[8];    /* +44 */
} Qor_Cyclor_CanNm_Autosar_Config_t;
/* 52 bytes are filled and 60 sent, so eight zero bytes follow field44. */
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_CanNm_Autosar_Config_t) == 52, "CanNm record is 52 bytes");
QOR_API uint32_t Qor_Cyclor_CanNm_Autosar_Config(uint32_t port, const Qor_Cyclor_CanNm_Autosar_Config_t* record);

/* module 8 id 0 */
typedef struct Qor_Cyclor_FlexRayNm_Autosar_Ecu_t {
  /* Twenty flag bits, 0-19: 0xFFFFF passes and 0x100000 is refused. */
  uint32_t flags;      /* +0 bits 0-19 */
  uint8_t field4[8];   /* +4 */
  uint8_t field12[16]; /* +12 */
  uint16_t field28;    /* +28 */
  /* Must be zero. */
  uint16_t reserved30; /* +30 */
  uint8_t field32[16]; /* +32 */
  /* Only 0 or 255 here, so position 1, which the CAN record accepts, is refused. */
  uint8_t cbvPosition; /* +48 0, 255 */
  /* 0, 1 or 255. */
  uint8_t sniPosition; /* +49 0, 1, 255 */
  /* 0-2 or 255. */
  uint8_t nmsPosition; /* +50 0-2, 255 */
  uint8_t field51[5];  /* +51 */
  uint8_t field56[8];  /* +56 */
  uint32_t field64;    /* +64 */
  uint32_t field68;    /* +68 */
  uint32_t field72;    /* +72 */
} Qor_Cyclor_FlexRayNm_Autosar_Ecu_t;
/* 76 bytes, the largest NM record. */
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_FlexRayNm_Autosar_Ecu_t) == 76, "FlexRayNm ECU is 76 bytes");
QOR_API uint32_t Qor_Cyclor_FlexRayNm_Autosar_Ecu(uint32_t port, const Qor_Cyclor_FlexRayNm_Autosar_Ecu_t* record);

/* module 8 ids 1 (Rx) and 2 (Tx) */
typedef struct Qor_Cyclor_FlexRayNm_Autosar_RxPdu_t {
  /* Bits 0-3; the Rx and Tx records share this layout. */
  uint32_t flags;     /* +0 bits 0-3 */
  uint8_t field4;     /* +4 */
  uint8_t field5;     /* +5 */
  /* Must be zero. */
  uint16_t reserved6; /* +6 */
  uint32_t field8;    /* +8 */
} Qor_Cyclor_FlexRayNm_Autosar_RxPdu_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_FlexRayNm_Autosar_RxPdu_t) == 12, "FlexRayNm PDU is 12 bytes");
/* The Tx type is this structure under another name. */
typedef Qor_Cyclor_FlexRayNm_Autosar_RxPdu_t Qor_Cyclor_FlexRayNm_Autosar_TxPdu_t;
/* Rx goes under id 1 and Tx under id 2. */
QOR_API uint32_t Qor_Cyclor_FlexRayNm_Autosar_RxPdu(uint32_t port, const Qor_Cyclor_FlexRayNm_Autosar_RxPdu_t* record);
QOR_API uint32_t Qor_Cyclor_FlexRayNm_Autosar_TxPdu(uint32_t port, const Qor_Cyclor_FlexRayNm_Autosar_TxPdu_t* record);

/* module 12 id 0 */
typedef struct Qor_Cyclor_UdpNm_Autosar_Ecu_Config_t {
  /* Eleven flag bits, 0-10: 0x7FF passes and 0x800 is refused. */
  uint32_t flags;      /* +0 bits 0-10 */
  uint8_t field4;      /* +4 */
  uint8_t field5;      /* +5 */
  uint8_t field6;      /* +6 */
  uint8_t field7;      /* +7 */
  uint8_t field8[16];  /* +8 */
  uint32_t field24;    /* +24 */
  uint32_t field28;    /* +28 */
  /* The positions here are 0-1, 0-1 and 0-2; unlike the CAN and FlexRay NM records, none of the
     ranges includes 255. */
  uint8_t nidPosition; /* +32 0-1 */
  uint8_t cbvPosition; /* +33 0-1 */
  uint8_t nmsPosition; /* +34 0-2 */
  uint8_t field35;     /* +35 */
} Qor_Cyclor_UdpNm_Autosar_Ecu_Config_t;
/* 36 bytes, with no reserved field. */
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_UdpNm_Autosar_Ecu_Config_t) == 36, "UdpNm ECU is 36 bytes");
QOR_API uint32_t Qor_Cyclor_UdpNm_Autosar_Ecu_Config(uint32_t port,
                                                     const Qor_Cyclor_UdpNm_Autosar_Ecu_Config_t* record);

/* module 12 ids 1 (Rx) and 2 (Tx) (no flags word) */
typedef struct Qor_Cyclor_UdpNm_Autosar_RxPdu_t {
  /* With no flags word, the record starts with field0; reserved3 must be zero. */
  uint8_t field0;    /* +0 */
  uint8_t field1;    /* +1 */
  uint8_t field2;    /* +2 */
  uint8_t reserved3; /* +3 */
  uint32_t field4;   /* +4 */
} Qor_Cyclor_UdpNm_Autosar_RxPdu_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_UdpNm_Autosar_RxPdu_t) == 8, "UdpNm PDU is 8 bytes");
/* One layout for Rx (id 1) and Tx (id 2). */
typedef Qor_Cyclor_UdpNm_Autosar_RxPdu_t Qor_Cyclor_UdpNm_Autosar_TxPdu_t;
QOR_API uint32_t Qor_Cyclor_UdpNm_Autosar_RxPdu(uint32_t port, const Qor_Cyclor_UdpNm_Autosar_RxPdu_t* record);
QOR_API uint32_t Qor_Cyclor_UdpNm_Autosar_TxPdu(uint32_t port, const Qor_Cyclor_UdpNm_Autosar_TxPdu_t* record);

/* ---- SecOC (module 13) ---- */

/* id 0; 40 bytes are sent. */
typedef struct Qor_Cyclor_SecOc_RxPduProcessing_t {
  /* Bits 0 and 1. */
  uint32_t flags;   /* +0 bits 0, 1 */
  uint32_t field4;  /* +4 */
  uint32_t field8;  /* +8 */
  uint32_t field12; /* +12 */
  uint16_t field16; /* +16 */
  uint8_t field18;  /* +18 */
  uint8_t field19;  /* +19 */
  uint32_t field20; /* +20 */
  uint16_t field24; /* +24 */
  uint16_t field26; /* +26 */
  uint16_t field28; /* +28 */
  uint16_t field30; /* +30 */
  uint32_t field32; /* +32 */
} Qor_Cyclor_SecOc_RxPduProcessing_t;
/* 36 bytes are filled and 40 sent, so four zero bytes follow field32. */
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_SecOc_RxPduProcessing_t) == 36, "SecOC Rx processing is 36 bytes");
QOR_API uint32_t Qor_Cyclor_SecOc_RxPduProcessing(uint32_t port, const Qor_Cyclor_SecOc_RxPduProcessing_t* record);

/* ids 1 (Rx secured), 3 (Rx authentic) and 5 (Tx authentic) */
typedef struct Qor_Cyclor_SecOc_RxSecuredPdu_t {
  /* No flag bit is defined; the same 8-byte record serves ids 1, 3 and 5. */
  uint32_t flags;  /* +0 none */
  uint32_t field4; /* +4 */
} Qor_Cyclor_SecOc_RxSecuredPdu_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_SecOc_RxSecuredPdu_t) == 8, "SecOC PDU is 8 bytes");
typedef Qor_Cyclor_SecOc_RxSecuredPdu_t Qor_Cyclor_SecOc_RxAuthenticPdu_t;
typedef Qor_Cyclor_SecOc_RxSecuredPdu_t Qor_Cyclor_SecOc_TxAuthenticPdu_t;
/* Sent under ids 1, 3 and 5 in the order declared. */
QOR_API uint32_t Qor_Cyclor_SecOc_RxSecuredPdu(uint32_t port, const Qor_Cyclor_SecOc_RxSecuredPdu_t* record);
QOR_API uint32_t Qor_Cyclor_SecOc_RxAuthenticPdu(uint32_t port, const Qor_Cyclor_SecOc_RxAuthenticPdu_t* record);
QOR_API uint32_t Qor_Cyclor_SecOc_TxAuthenticPdu(uint32_t port, const Qor_Cyclor_SecOc_TxAuthenticPdu_t* record);

/* ids 2 (Rx) and 7 (Tx) */
typedef struct Qor_Cyclor_SecOc_RxSecuredPduCollection_t {
  /* Only bit 0 may be set. */
  uint32_t flags;     /* +0 bit 0 */
  uint8_t field4[16]; /* +4 */
  uint16_t field20;   /* +20 */
  /* The Rx collection (id 2) and the Tx collection (id 7) share these 24 bytes. */
  uint16_t field22;   /* +22 */
} Qor_Cyclor_SecOc_RxSecuredPduCollection_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_SecOc_RxSecuredPduCollection_t) == 24, "SecOC PDU collection is 24 bytes");
typedef Qor_Cyclor_SecOc_RxSecuredPduCollection_t Qor_Cyclor_SecOc_TxSecuredPduCollection_t;
QOR_API uint32_t Qor_Cyclor_SecOc_RxSecuredPduCollection(uint32_t port,
                                                         const Qor_Cyclor_SecOc_RxSecuredPduCollection_t* record);
QOR_API uint32_t Qor_Cyclor_SecOc_TxSecuredPduCollection(uint32_t port,
                                                         const Qor_Cyclor_SecOc_TxSecuredPduCollection_t* record);

/* id 4; 36 bytes are sent. */
typedef struct Qor_Cyclor_SecOc_TxPduProcessing_t {
  /* Bits 0 and 1, as in the Rx processing record. */
  uint32_t flags;   /* +0 bits 0, 1 */
  uint32_t field4;  /* +4 */
  uint32_t field8;  /* +8 */
  uint32_t field12; /* +12 */
  uint16_t field16; /* +16 */
  uint8_t field18;  /* +18 */
  uint8_t field19;  /* +19 */
  uint32_t field20; /* +20 */
  uint16_t field24; /* +24 */
  uint16_t field26; /* +26 */
  /* The Tx record ends with a word at +28, where the Rx record has two more 16-bit fields and a
     word at +32. */
  uint32_t field28; /* +28 */
} Qor_Cyclor_SecOc_TxPduProcessing_t;
/* 32 bytes are filled and 36 sent, so four zero bytes follow. */
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_SecOc_TxPduProcessing_t) == 32, "SecOC Tx processing is 32 bytes");
QOR_API uint32_t Qor_Cyclor_SecOc_TxPduProcessing(uint32_t port, const Qor_Cyclor_SecOc_TxPduProcessing_t* record);

/* id 6 */
typedef struct Qor_Cyclor_SecOc_TxSecuredPdu_t {
  uint32_t flags;  /* +0 none */
  uint32_t field4; /* +4 */
  /* 12 bytes, sent under id 6. */
  uint32_t field8; /* +8 */
} Qor_Cyclor_SecOc_TxSecuredPdu_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_SecOc_TxSecuredPdu_t) == 12, "SecOC Tx secured PDU is 12 bytes");
QOR_API uint32_t Qor_Cyclor_SecOc_TxSecuredPdu(uint32_t port, const Qor_Cyclor_SecOc_TxSecuredPdu_t* record);

/* id 8 */
typedef struct Qor_Cyclor_SecOc_TxPduProcessing_Error_t {
  uint32_t flags;       /* +0 none */
  uint32_t field4;      /* +4 */
  /* 0 or 1; module 1's routing error allows one more value. */
  uint8_t errorMode;    /* +8 0-1 */
  /* Must be zero. */
  uint8_t reserved9[3]; /* +9 */
  uint32_t field12;     /* +12 */
} Qor_Cyclor_SecOc_TxPduProcessing_Error_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_SecOc_TxPduProcessing_Error_t) == 16, "SecOC Tx error is 16 bytes");
QOR_API uint32_t Qor_Cyclor_SecOc_TxPduProcessing_Error(uint32_t port,
                                                        const Qor_Cyclor_SecOc_TxPduProcessing_Error_t* record);

/* ---- crypto jobs (module 14): keys pass through to the firmware; the library keeps none ---- */

/* id 0 */
typedef struct Qor_Cyclor_Csm_Job_t {
  /* No flag bit is defined. */
  uint32_t flags;        /* +0 none */
  uint32_t field4;       /* +4 */
  uint32_t field8;       /* +8 */
  /* 0-2; 3 is refused. */
  uint8_t primitiveType; /* +12 0-2 */
  /* Must be zero. */
  uint8_t reserved13[3]; /* +13 */
} Qor_Cyclor_Csm_Job_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_Csm_Job_t) == 16, "crypto job is 16 bytes");
QOR_API uint32_t Qor_Cyclor_Csm_Job(uint32_t port, const Qor_Cyclor_Csm_Job_t* record);

/* id 1 */
typedef struct Qor_Cyclor_Csm_Key_128Bit_t {
  uint32_t flags;  /* +0 none */
  /* The key's id, passed through with the key. */
  uint32_t keyId;  /* +4 */
  /* Sixteen bytes, 128 bits, passed on to the firmware. */
  uint8_t key[16]; /* +8 */
} Qor_Cyclor_Csm_Key_128Bit_t;
/* 4 + 4 + 16 = 24. */
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_Csm_Key_128Bit_t) == 24, "128-bit key is 24 bytes");
QOR_API uint32_t Qor_Cyclor_Csm_Key_128Bit(uint32_t port, const Qor_Cyclor_Csm_Key_128Bit_t* record);

/* ---- freshness values (module 15) ---- */

/* id 0 */
typedef struct Qor_Cyclor_Fvm_FreshnessValue_Custom1_t {
  /* Only bit 0 may be set. */
  uint32_t flags;     /* +0 bit 0 */
  uint8_t field4[16]; /* +4 */
  uint32_t field20;   /* +20 */
  uint16_t field24;   /* +24 */
  uint16_t field26;   /* +26 */
  uint8_t field28;    /* +28 */
  uint8_t field29;    /* +29 */
  uint8_t field30;    /* +30 */
  uint8_t reserved31; /* +31 (0x20A0006) */
  uint32_t field32;   /* +32 */
  uint32_t field36;   /* +36 */
} Qor_Cyclor_Fvm_FreshnessValue_Custom1_t;
/* 40 bytes, with no padding. */
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_Fvm_FreshnessValue_Custom1_t) == 40, "Custom1 freshness value is 40 bytes");
QOR_API uint32_t Qor_Cyclor_Fvm_FreshnessValue_Custom1(uint32_t port,
                                                       const Qor_Cyclor_Fvm_FreshnessValue_Custom1_t* record);

/* id 1 */
typedef struct Qor_Cyclor_Fvm_Custom2_TimeServerEcu_t {
  /* No flag bit is defined. */
  uint32_t flags;        /* +0 none */
  uint32_t field4;       /* +4 */
  uint32_t field8;       /* +8 */
  uint32_t field12;      /* +12 */
  uint8_t field16;       /* +16 */
  /* Must be zero. */
  uint8_t reserved17[3]; /* +17 */
  uint32_t field20;      /* +20 */
} Qor_Cyclor_Fvm_Custom2_TimeServerEcu_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_Fvm_Custom2_TimeServerEcu_t) == 24, "Custom2 time server is 24 bytes");
QOR_API uint32_t Qor_Cyclor_Fvm_Custom2_TimeServerEcu(uint32_t port,
                                                      const Qor_Cyclor_Fvm_Custom2_TimeServerEcu_t* record);

/* id 2 */
typedef struct Qor_Cyclor_Fvm_Custom2_PartEcu_t {
  uint32_t flags;   /* +0 none */
  uint32_t field4;  /* +4 */
  uint32_t field8;  /* +8 */
  uint32_t field12; /* +12 */
  uint32_t field16; /* +16 */
  uint32_t field20; /* +20 */
  uint32_t field24; /* +24 */
} Qor_Cyclor_Fvm_Custom2_PartEcu_t;
/* Seven words, 28 bytes. */
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_Fvm_Custom2_PartEcu_t) == 28, "Custom2 participant is 28 bytes");
QOR_API uint32_t Qor_Cyclor_Fvm_Custom2_PartEcu(uint32_t port, const Qor_Cyclor_Fvm_Custom2_PartEcu_t* record);

/* id 3 */
typedef struct Qor_Cyclor_Fvm_FreshnessValue_Custom3_Master_t {
  /* No flag bit is defined. */
  uint32_t flags;   /* +0 none */
  uint32_t field4;  /* +4 */
  uint32_t field8;  /* +8 */
  uint32_t field12; /* +12 */
  uint32_t field16; /* +16 */
  uint16_t field20; /* +20 */
  uint8_t field22;  /* +22 */
  uint8_t field23;  /* +23 */
  uint32_t field24; /* +24 */
} Qor_Cyclor_Fvm_FreshnessValue_Custom3_Master_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_Fvm_FreshnessValue_Custom3_Master_t) == 28, "Custom3 master is 28 bytes");
QOR_API uint32_t Qor_Cyclor_Fvm_FreshnessValue_Custom3_Master(
    uint32_t port, const Qor_Cyclor_Fvm_FreshnessValue_Custom3_Master_t* record);

/* id 4 */
typedef struct Qor_Cyclor_Fvm_FreshnessValue_Custom3_Slave_t {
  uint32_t flags;      /* +0 none */
  uint32_t field4;     /* +4 */
  uint32_t field8;     /* +8 */
  uint8_t field12;     /* +12 */
  uint8_t field13;     /* +13 */
  /* Must be zero. */
  uint16_t reserved14; /* +14 */
  uint32_t field16;    /* +16 */
} Qor_Cyclor_Fvm_FreshnessValue_Custom3_Slave_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_Fvm_FreshnessValue_Custom3_Slave_t) == 20, "Custom3 slave is 20 bytes");
QOR_API uint32_t
Qor_Cyclor_Fvm_FreshnessValue_Custom3_Slave(uint32_t port, const Qor_Cyclor_Fvm_FreshnessValue_Custom3_Slave_t* record);

/* id 5 */
typedef struct Qor_Cyclor_Fvm_FreshnessValue_Custom4_Master_t {
  uint32_t flags;     /* +0 none */
  uint32_t field4;    /* +4 */
  uint32_t field8;    /* +8 */
  uint32_t field12;   /* +12 */
  uint16_t field16;   /* +16 */
  uint16_t field18;   /* +18 */
  uint16_t field20;   /* +20 */
  uint8_t field22;    /* +22 */
  /* Must be zero. */
  uint8_t reserved23; /* +23 */
  uint32_t field24;   /* +24 */
} Qor_Cyclor_Fvm_FreshnessValue_Custom4_Master_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_Fvm_FreshnessValue_Custom4_Master_t) == 28, "Custom4 master is 28 bytes");
QOR_API uint32_t Qor_Cyclor_Fvm_FreshnessValue_Custom4_Master(
    uint32_t port, const Qor_Cyclor_Fvm_FreshnessValue_Custom4_Master_t* record);

/* id 6 */
typedef struct Qor_Cyclor_Fvm_FreshnessValue_Custom4_Slave_t {
  /* Bits 0 and 1. */
  uint32_t flags;     /* +0 bits 0, 1 */
  uint32_t field4;    /* +4 */
  uint16_t field8;    /* +8 */
  uint16_t field10;   /* +10 */
  uint16_t field12;   /* +12 */
  uint8_t field14;    /* +14 */
  /* Must be zero. */
  uint8_t reserved15; /* +15 */
  uint32_t field16;   /* +16 */
  uint32_t field20;   /* +20 */
  uint32_t field24;   /* +24 */
} Qor_Cyclor_Fvm_FreshnessValue_Custom4_Slave_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_Fvm_FreshnessValue_Custom4_Slave_t) == 28, "Custom4 slave is 28 bytes");
QOR_API uint32_t
Qor_Cyclor_Fvm_FreshnessValue_Custom4_Slave(uint32_t port, const Qor_Cyclor_Fvm_FreshnessValue_Custom4_Slave_t* record);

/* ids 7 (participant challenge) and 8 (time server response) */
typedef struct Qor_Cyclor_Fvm_Custom2_PartEcuChallenge_t {
  /* The challenge (id 7) and the response (id 8) share these five words. */
  uint32_t flags;   /* +0 none */
  uint32_t field4;  /* +4 */
  uint32_t field8;  /* +8 */
  uint32_t field12; /* +12 */
  uint32_t field16; /* +16 */
} Qor_Cyclor_Fvm_Custom2_PartEcuChallenge_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_Fvm_Custom2_PartEcuChallenge_t) == 20,
                  "Custom2 challenge and response is 20 bytes");
typedef Qor_Cyclor_Fvm_Custom2_PartEcuChallenge_t Qor_Cyclor_Fvm_Custom2_TimeServerEcuResponse_t;
QOR_API uint32_t Qor_Cyclor_Fvm_Custom2_PartEcuChallenge(uint32_t port,
                                                         const Qor_Cyclor_Fvm_Custom2_PartEcuChallenge_t* record);
QOR_API uint32_t Qor_Cyclor_Fvm_Custom2_TimeServerEcuResponse(
    uint32_t port, const Qor_Cyclor_Fvm_Custom2_TimeServerEcuResponse_t* record);

/* id 9 */
typedef struct Qor_Cyclor_Fvm_Custom2_AuthBroadcast_t {
  uint32_t flags;   /* +0 none */
  uint32_t field4;  /* +4 */
  uint32_t field8;  /* +8 */
  uint32_t field12; /* +12 */
} Qor_Cyclor_Fvm_Custom2_AuthBroadcast_t;
/* 16 bytes. */
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_Fvm_Custom2_AuthBroadcast_t) == 16, "Custom2 broadcast is 16 bytes");
QOR_API uint32_t Qor_Cyclor_Fvm_Custom2_AuthBroadcast(uint32_t port,
                                                      const Qor_Cyclor_Fvm_Custom2_AuthBroadcast_t* record);

/* id 10 */
typedef struct Qor_Cyclor_Fvm_Custom5_TimeServerEcu_t {
  uint32_t flags;        /* +0 none */
  uint32_t field4;       /* +4 */
  uint32_t field8;       /* +8 */
  uint32_t field12;      /* +12 */
  uint8_t field16;       /* +16 */
  /* Must be zero. */
  uint8_t reserved17[3]; /* +17 */
  uint32_t field20;      /* +20 */
  uint32_t field24;      /* +24 */
} Qor_Cyclor_Fvm_Custom5_TimeServerEcu_t;
/* The Custom5 time server record is the Custom2 one with field24 added, 28 bytes against 24. */
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_Fvm_Custom5_TimeServerEcu_t) == 28, "Custom5 time server is 28 bytes");
QOR_API uint32_t Qor_Cyclor_Fvm_Custom5_TimeServerEcu(uint32_t port,
                                                      const Qor_Cyclor_Fvm_Custom5_TimeServerEcu_t* record);

/* id 11 */
typedef struct Qor_Cyclor_Fvm_Custom5_PartEcu_t {
  uint32_t flags;   /* +0 none */
  uint32_t field4;  /* +4 */
  uint32_t field8;  /* +8 */
  uint32_t field12; /* +12 */
  uint32_t field16; /* +16 */
  uint32_t field20; /* +20 */
  uint32_t field24; /* +24 */
  uint32_t field28; /* +28 */
  uint32_t field32; /* +32 */
} Qor_Cyclor_Fvm_Custom5_PartEcu_t;
/* Nine words, 36 bytes. */
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_Fvm_Custom5_PartEcu_t) == 36, "Custom5 participant is 36 bytes");
QOR_API uint32_t Qor_Cyclor_Fvm_Custom5_PartEcu(uint32_t port, const Qor_Cyclor_Fvm_Custom5_PartEcu_t* record);

/* id 12 */
typedef struct Qor_Cyclor_Fvm_Custom5_PartEcuChallenge_t {
  /* Only bit 0 may be set. */
  uint32_t flags;        /* +0 bit 0 */
  uint32_t field4;       /* +4 */
  uint32_t field8;       /* +8 */
  uint32_t field12;      /* +12 */
  uint32_t field16;      /* +16 */
  uint8_t field20;       /* +20 */
  /* Must be zero. */
  uint8_t reserved21[3]; /* +21 */
  uint8_t field24[4];    /* +24 */
} Qor_Cyclor_Fvm_Custom5_PartEcuChallenge_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_Fvm_Custom5_PartEcuChallenge_t) == 28, "Custom5 challenge is 28 bytes");
QOR_API uint32_t Qor_Cyclor_Fvm_Custom5_PartEcuChallenge(uint32_t port,
                                                         const Qor_Cyclor_Fvm_Custom5_PartEcuChallenge_t* record);

/* id 13 */
typedef struct Qor_Cyclor_Fvm_Custom5_TimeServerEcuResponse_t {
  /* Only bit 0 may be set. */
  uint32_t flags;        /* +0 bit 0 */
  uint8_t field4[16];    /* +4 */
  uint32_t field20;      /* +20 */
  uint32_t field24;      /* +24 */
  uint8_t field28;       /* +28 */
  /* Must be zero. */
  uint8_t reserved29[3]; /* +29 */
} Qor_Cyclor_Fvm_Custom5_TimeServerEcuResponse_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_Fvm_Custom5_TimeServerEcuResponse_t) == 32, "Custom5 response is 32 bytes");
QOR_API uint32_t Qor_Cyclor_Fvm_Custom5_TimeServerEcuResponse(
    uint32_t port, const Qor_Cyclor_Fvm_Custom5_TimeServerEcuResponse_t* record);

/* id 14 */
typedef struct Qor_Cyclor_Fvm_Custom5_AuthBroadcast_t {
  /* Bits 0-2. */
  uint32_t flags;        /* +0 bits 0-2 */
  uint32_t field4;       /* +4 */
  uint32_t field8;       /* +8 */
  uint32_t field12;      /* +12 */
  uint8_t field16;       /* +16 */
  /* Must be zero. */
  uint8_t reserved17[3]; /* +17 */
} Qor_Cyclor_Fvm_Custom5_AuthBroadcast_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_Fvm_Custom5_AuthBroadcast_t) == 20, "Custom5 broadcast is 20 bytes");
QOR_API uint32_t Qor_Cyclor_Fvm_Custom5_AuthBroadcast(uint32_t port,
                                                      const Qor_Cyclor_Fvm_Custom5_AuthBroadcast_t* record);

/* ---- time synchronisation (modules 19 and 18): time-base ids 0-127 ---- */

/* module 19 id 0 */
typedef struct Qor_Cyclor_CanTimeSync_Config_Master_t {
  /* Bits 0-2 for the master; the slave record allows bit 0 only. */
  uint32_t flags;      /* +0 bits 0-2 */
  uint8_t field4;      /* +4 */
  uint8_t field5;      /* +5 */
  /* reserved6 and reserved13 must be zero. */
  uint16_t reserved6;  /* +6 */
  uint32_t field8;     /* +8 */
  uint8_t field12;     /* +12 */
  uint8_t reserved13;  /* +13 */
  uint16_t field14;    /* +14 */
  uint8_t field16[16]; /* +16 */
  uint8_t field32[16]; /* +32 */
  uint8_t field48[16]; /* +48 */
} Qor_Cyclor_CanTimeSync_Config_Master_t;
/* A 16-byte header and three 16-byte blocks. */
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_CanTimeSync_Config_Master_t) == 64, "CAN time master is 64 bytes");
QOR_API uint32_t Qor_Cyclor_CanTimeSync_Config_Master(uint32_t port,
                                                      const Qor_Cyclor_CanTimeSync_Config_Master_t* record);

/* module 19 id 1 */
typedef struct Qor_Cyclor_CanTimeSync_Config_Slave_t {
  /* Only bit 0 may be set. */
  uint32_t flags;      /* +0 bit 0 */
  uint8_t field4;      /* +4 */
  uint8_t field5;      /* +5 */
  uint16_t reserved6;  /* +6 */
  uint32_t field8;     /* +8 */
  uint8_t field12;     /* +12 */
  uint8_t reserved13;  /* +13 */
  uint16_t field14;    /* +14 */
  uint32_t field16;    /* +16 */
  uint8_t field20;     /* +20 */
  uint8_t field21;     /* +21 */
  /* Must be zero, as must reserved6 and reserved13. */
  uint16_t reserved22; /* +22 */
  uint8_t field24[16]; /* +24 */
  uint8_t field40[16]; /* +40 */
} Qor_Cyclor_CanTimeSync_Config_Slave_t;
/* 56 bytes. */
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_CanTimeSync_Config_Slave_t) == 56, "CAN time slave is 56 bytes");
QOR_API uint32_t Qor_Cyclor_CanTimeSync_Config_Slave(uint32_t port,
                                                     const Qor_Cyclor_CanTimeSync_Config_Slave_t* record);

/* module 18 id 0 */
typedef struct Qor_Cyclor_TimeSyncMgr_TimeBase_Config_t {
  /* No flag bit is defined. */
  uint32_t flags;                   /* +0 none */
  uint8_t field4;                   /* +4 */
  uint8_t reserved5;                /* +5 */
  /* 0-127; 128 is refused. */
  uint16_t timeBaseId;              /* +6 0-127 */
  /* Zero is refused here and in the next field. */
  uint32_t syncLossTimeout;         /* +8 not 0 */
  uint32_t timeTupleUpdateInterval; /* +12 not 0 */
  uint8_t field16[16];              /* +16 */
  uint32_t field32;                 /* +32 */
  uint16_t field36;                 /* +36 */
  /* Must be zero. */
  uint16_t reserved38;              /* +38 */
} Qor_Cyclor_TimeSyncMgr_TimeBase_Config_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_TimeSyncMgr_TimeBase_Config_t) == 40, "time base is 40 bytes");
QOR_API uint32_t Qor_Cyclor_TimeSyncMgr_TimeBase_Config(uint32_t port,
                                                        const Qor_Cyclor_TimeSyncMgr_TimeBase_Config_t* record);

/* module 18 id 1 */
typedef struct Qor_Cyclor_TimeSyncMgr_TimeCorrection_Config_t {
  uint32_t flags;      /* +0 none */
  uint8_t field4;      /* +4 */
  uint8_t reserved5;   /* +5 */
  /* The same range and offset as in the time-base record: 0-127 at +6. */
  uint16_t timeBaseId; /* +6 0-127 */
  uint32_t field8;     /* +8 */
  uint16_t field12;    /* +12 */
  /* Must be zero. */
  uint16_t reserved14; /* +14 */
  uint8_t field16[16]; /* +16 */
} Qor_Cyclor_TimeSyncMgr_TimeCorrection_Config_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_TimeSyncMgr_TimeCorrection_Config_t) == 32, "time correction is 32 bytes");
QOR_API uint32_t Qor_Cyclor_TimeSyncMgr_TimeCorrection_Config(
    uint32_t port, const Qor_Cyclor_TimeSyncMgr_TimeCorrection_Config_t* record);

/* ---- network management at run time (command 37) ---- */
/* Which NM instance: flags none; the bus type (0 CAN, 1 LIN, 2 FlexRay, 3
 * Ethernet); two bytes the firmware names the instance by; reserved 0
 * ("reserved bytes have to be 0"). */
typedef struct Qor_Cyclor_Nm_Selector_t {
  /* No flag bit is defined. */
  uint32_t flags;
  /* 0 CAN, 1 LIN, 2 FlexRay, 3 Ethernet; 4 is out of range. */
  uint8_t busType;
  /* network and node are the two bytes the firmware names the instance by; the library passes them
     on. */
  uint8_t network;
  uint8_t node;
  /* Must be 0. */
  uint8_t reserved;
} Qor_Cyclor_Nm_Selector_t;

/* The upper bound for local and remote user data. */
#define QOR_CYCLOR_NM_MAX_USER_DATA 4000u

typedef struct Qor_Cyclor_Nm_UserData_t {
  Qor_Cyclor_Nm_Selector_t selector;
  /* A value above 4,000 is refused with 0x20A0005. */
  uint16_t length; /* at most 4,000 (0x20A0005) */
  uint16_t reserved;
  /* Only the first length bytes carry data. */
  uint8_t data[QOR_CYCLOR_NM_MAX_USER_DATA];
} Qor_Cyclor_Nm_UserData_t;

typedef struct Qor_Cyclor_Nm_RemoteUserData_t {
  uint16_t length;
  uint16_t reserved;
  /* Room for the largest length the remote getter accepts. */
  uint8_t data[QOR_CYCLOR_NM_MAX_USER_DATA];
} Qor_Cyclor_Nm_RemoteUserData_t;

/* state[0]: the NM state, 7 for any state of 7 or more; state[1-3]: 0. */
QOR_API uint32_t Qor_Cyclor_Nm_State_Get(uint32_t port, const Qor_Cyclor_Nm_Selector_t* selector, uint8_t state[4]);
QOR_API uint32_t Qor_Cyclor_Nm_RepeatMsgRequest(uint32_t port, const Qor_Cyclor_Nm_Selector_t* selector);
/* Checks the selector and the length against 4,000 before sending. */
QOR_API uint32_t Qor_Cyclor_Nm_UserData_Local_Set(uint32_t port, const Qor_Cyclor_Nm_UserData_t* userData);
/* More than 4,000 bytes give 0x20A0002; a length beyond the bytes the answer
 * carries gives 0x20A0003 and nothing is copied. */
QOR_API uint32_t Qor_Cyclor_Nm_UserData_Remote_Get(uint32_t port, const Qor_Cyclor_Nm_Selector_t* selector,
                                                   Qor_Cyclor_Nm_RemoteUserData_t* userData);
/* Disable and Enable take only the selector. */
QOR_API uint32_t Qor_Cyclor_Nm_Communication_Disable(uint32_t port, const Qor_Cyclor_Nm_Selector_t* selector);
QOR_API uint32_t Qor_Cyclor_Nm_Communication_Enable(uint32_t port, const Qor_Cyclor_Nm_Selector_t* selector);

/* ---- SecOC statistics (command 42) and freshness values at run time (command
 * 43) ---- */
typedef struct Qor_Cyclor_Fvm_Id_t {
  /* Zero for the freshness operations; only GetVerificationStat accepts bit 0. */
  uint32_t flags; /* none; the verification statistics take bit 0 */
  /* The id the run-time command addresses. */
  uint32_t id;
} Qor_Cyclor_Fvm_Id_t;

typedef struct Qor_Cyclor_Fvm_Freshness_t {
  uint32_t flags; /* none */
  uint32_t id;
  /* A 64-bit value. GetFreshness returns such a value split into two words, so 0x0000000100000002
     reads back as freshness[0] = 2 and freshness[1] = 1. */
  uint64_t value;
} Qor_Cyclor_Fvm_Freshness_t;

/* out[0]: bit 0 of the firmware's first word; out[1-3]: its three counters. */
QOR_API uint32_t Qor_Cyclor_SecOc_GetVerificationStat(uint32_t port, const Qor_Cyclor_Fvm_Id_t* pdu, uint32_t out[4]);
/* Start and Stop take only the id record. */
QOR_API uint32_t Qor_Cyclor_Fvm_StartCommunication(uint32_t port, const Qor_Cyclor_Fvm_Id_t* id);
QOR_API uint32_t Qor_Cyclor_Fvm_StopCommunication(uint32_t port, const Qor_Cyclor_Fvm_Id_t* id);
/* freshness[0], [1]: the low and the high word of the value. */
QOR_API uint32_t Qor_Cyclor_Fvm_GetFreshness(uint32_t port, const Qor_Cyclor_Fvm_Id_t* id, uint32_t freshness[2]);
/* Takes the value as one 64-bit field, unlike GetFreshness, which splits it into two words. */
QOR_API uint32_t Qor_Cyclor_Fvm_SetFreshness(uint32_t port, const Qor_Cyclor_Fvm_Freshness_t* freshness);

/* ---- time bases at run time (command 46): time-base ids 0-127, at most 3 user data bytes ---- */
typedef struct Qor_Cyclor_TimeSync_Selector_t {
  /* Zero, except in the initial-value record, where bits 0-2 are allowed. */
  uint32_t flags; /* none (the initial value: bits 0-2) */
  uint8_t domain;
  /* Must be zero. */
  uint8_t reserved;
  /* 0-127; 128 is refused. */
  uint16_t timeBaseId;
} Qor_Cyclor_TimeSync_Selector_t;

/* A time and its user data, as the getters fill it (at most 3 user data bytes; those beyond the length are 0). */
typedef struct Qor_Cyclor_TimeSync_Time_t {
  uint64_t seconds;
  uint32_t nanoseconds;
  /* 0-3. With length 1, userData[1] and userData[2] are 0. */
  uint8_t userDataLength;
  uint8_t userByte0;
  uint8_t userByte1;
  uint8_t reserved0;
  /* Only the first userDataLength bytes come from the firmware. */
  uint8_t userData[3];
  uint8_t reserved1;
} Qor_Cyclor_TimeSync_Time_t;

/* What the setters send: 28 + userDataLength bytes (at most 3: "UserDataLength has to be between 0..3"). */
typedef struct Qor_Cyclor_TimeSync_GlobalTime_t {
  Qor_Cyclor_TimeSync_Selector_t selector;
  uint64_t seconds;
  uint32_t nanoseconds;
  /* 0-3; 4 is refused with the message above, and length 2 sends 30 bytes. */
  uint16_t userDataLength;
  uint8_t userByte0;
  uint8_t userByte1;
  uint8_t userData[4];
} Qor_Cyclor_TimeSync_GlobalTime_t;

typedef struct Qor_Cyclor_TimeSync_Rate_t {
  Qor_Cyclor_TimeSync_Selector_t selector;
  /* The correction value SetRateCorrection sends with the selector. */
  uint32_t value;
} Qor_Cyclor_TimeSync_Rate_t;

/* The user data of a time base (sub 11): at most 3 bytes, the fourth reserved. The command goes out at the port's
 * maximum parameter length, zero behind the record. */
typedef struct Qor_Cyclor_TimeSync_UserData_t {
  Qor_Cyclor_TimeSync_Selector_t selector; /* +0 */
  /* 0-3. */
  uint8_t userDataLength;                  /* +8 */
  uint8_t userByte0;                       /* +9 */
  uint8_t userByte1;                       /* +10 */
  uint8_t userData[3];                     /* +11 */
  /* Must be zero. */
  uint8_t reserved14;                      /* +14 */
  uint8_t unused15;                        /* +15 */
} Qor_Cyclor_TimeSync_UserData_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_TimeSync_UserData_t) == 16, "time-base user data is 16 bytes");

/* A time base's initial value (sub 12 sends it, 32 + userDataLength bytes; sub 13 reads it back, at most 3 user data
 * bytes and none beyond those that arrived). The selector's flags: bits 0-2. */
typedef struct Qor_Cyclor_TimeSync_InitValue_t {
  Qor_Cyclor_TimeSync_Selector_t selector; /* +0 */
  uint64_t seconds;                        /* +8 */
  uint32_t nanoseconds;                    /* +16 */
  /* Passed through between nanoseconds and the user data length. */
  uint32_t field20;                        /* +20 */
  /* 0-3; sub 12 sends 32 + length bytes, so length 3 sends 35. */
  uint16_t userDataLength;                 /* +24 */
  uint8_t userByte0;                       /* +26 */
  uint8_t userByte1;                       /* +27 */
  uint8_t userData[3];                     /* +28 */
  uint8_t unused31;                        /* +31 */
} Qor_Cyclor_TimeSync_InitValue_t;
/* 32 bytes, with the user data at +28. */
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_TimeSync_InitValue_t) == 32, "time-base initial value is 32 bytes");

/* Fills *time with seconds, nanoseconds and up to three user data bytes, zeroing those past the
   length. */
QOR_API uint32_t Qor_Cyclor_TimeSyncMgr_GetCurrentTime(uint32_t port, const Qor_Cyclor_TimeSync_Selector_t* selector,
                                                       Qor_Cyclor_TimeSync_Time_t* time);
/* Set, Update and SetOffset share the GlobalTime record, and each sends 28 + userDataLength bytes. */
QOR_API uint32_t Qor_Cyclor_TimeSyncMgr_SetGlobalTime(uint32_t port, const Qor_Cyclor_TimeSync_GlobalTime_t* value);
QOR_API uint32_t Qor_Cyclor_TimeSyncMgr_UpdateGlobalTime(uint32_t port, const Qor_Cyclor_TimeSync_GlobalTime_t* value);
QOR_API uint32_t Qor_Cyclor_TimeSyncMgr_SetOffset(uint32_t port, const Qor_Cyclor_TimeSync_GlobalTime_t* value);
QOR_API uint32_t Qor_Cyclor_TimeSyncMgr_GetOffset(uint32_t port, const Qor_Cyclor_TimeSync_Selector_t* selector,
                                                  Qor_Cyclor_TimeSync_Time_t* time);
QOR_API uint32_t Qor_Cyclor_TimeSyncMgr_GetRateDeviation(uint32_t port, const Qor_Cyclor_TimeSync_Selector_t* selector,
                                                         uint32_t* rateDeviation);
/* Sends the selector and the rate value. */
QOR_API uint32_t Qor_Cyclor_TimeSyncMgr_SetRateCorrection(uint32_t port, const Qor_Cyclor_TimeSync_Rate_t* rate);
QOR_API uint32_t Qor_Cyclor_TimeSyncMgr_GetTimeLeap(uint32_t port, const Qor_Cyclor_TimeSync_Selector_t* selector,
                                                    uint64_t* timeLeap);
/* The firmware's four status bytes. */
QOR_API uint32_t Qor_Cyclor_TimeSyncMgr_GetStatus(uint32_t port, const Qor_Cyclor_TimeSync_Selector_t* selector,
                                                  uint8_t status[4]);
/* Takes only the selector. */
QOR_API uint32_t Qor_Cyclor_TimeSyncMgr_TrigTimeTransmission(uint32_t port,
                                                             const Qor_Cyclor_TimeSync_Selector_t* selector);
/* The firmware's four counter bytes. */
QOR_API uint32_t Qor_Cyclor_TimeSyncMgr_GetUpdateCounter(uint32_t port, const Qor_Cyclor_TimeSync_Selector_t* selector,
                                                         uint8_t counter[4]);
/* Checks userDataLength against 0-3 and the reserved byte before sending under sub 11. */
QOR_API uint32_t Qor_Cyclor_TimeSyncMgr_SetUserData(uint32_t port, const Qor_Cyclor_TimeSync_UserData_t* userData);
/* Checks the selector flags against bits 0-2 and userDataLength against 0-3, then sends under sub
   12. */
QOR_API uint32_t Qor_Cyclor_TimeSyncMgr_SetInitValue(uint32_t port, const Qor_Cyclor_TimeSync_InitValue_t* value);
/* value->selector becomes *selector. */
QOR_API uint32_t Qor_Cyclor_TimeSyncMgr_GetInitValue(uint32_t port, const Qor_Cyclor_TimeSync_Selector_t* selector,
                                                     Qor_Cyclor_TimeSync_InitValue_t* value);

QOR_END_DECLS

#endif
