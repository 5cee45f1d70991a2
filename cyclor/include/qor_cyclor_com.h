/* libqor_api_cyclor: the configuration of the firmware's COM module and COM at run time.
 *
 * A configuration operation takes the caller's record, checks it (the flags word first: bits the record does not
 * know give 0x20A0006; reserved fields must be zero: 0x20A0005; enumerations in their ranges) and sends it to COM
 * under its configuration id. Records are little endian, with the offset of each field beside it. */
#ifndef QOR_CYCLOR_COM_H
#define QOR_CYCLOR_COM_H

#include "qor_cyclor_types.h"

QOR_BEGIN_DECLS

/* ---- COM configuration (module 0) ----
 * Each record is sent under its configuration id. Fields without a name of their own are named by their offset
 * (fieldN lies at byte N); their meaning is COM's, and the library passes them through. reservedN must be zero;
 * unusedN is neither read nor sent (zero goes out in its place). */
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_MaxNumber(uint32_t port, uint32_t number);    /* id 0 */
QOR_API uint32_t Qor_Cyclor_Com_RxPdu_MaxNumber(uint32_t port, uint32_t number);    /* id 1 */
QOR_API uint32_t Qor_Cyclor_Com_PduGroup_MaxNumber(uint32_t port, uint32_t number); /* id 4 */
QOR_API uint32_t Qor_Cyclor_Com_Signal_MaxNumber(uint32_t port, uint32_t number);   /* id 10 */

/* id 2 */
typedef struct Qor_Cyclor_Com_TxPdu_Config_t {
  uint32_t flags;             /* +0 none */
  uint32_t field4;            /* +4 */
  uint32_t field8;            /* +8 */
  uint8_t pduType;            /* +12 0-1 */
  uint8_t field13;            /* +13 */
  uint8_t clearUpdateBitMode; /* +14 0-2 */
  uint8_t reserved15;         /* +15 */
  uint32_t field16;           /* +16 */
  uint32_t field20;           /* +20 */
} Qor_Cyclor_Com_TxPdu_Config_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_Com_TxPdu_Config_t) == 24, "COM Tx PDU record is 24 bytes");
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_Config(uint32_t port, const Qor_Cyclor_Com_TxPdu_Config_t* record);

/* id 3 */
typedef struct Qor_Cyclor_Com_RxPdu_Config_t {
  uint32_t flags;        /* +0 none */
  uint32_t field4;       /* +4 */
  uint32_t field8;       /* +8 */
  uint8_t pduType;       /* +12 0-1 */
  uint8_t reserved13[3]; /* +13 */
  uint32_t field16;      /* +16 */
  uint8_t unused20[4];   /* +20 */
} Qor_Cyclor_Com_RxPdu_Config_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_Com_RxPdu_Config_t) == 24, "COM Rx PDU record is 24 bytes");
QOR_API uint32_t Qor_Cyclor_Com_RxPdu_Config(uint32_t port, const Qor_Cyclor_Com_RxPdu_Config_t* record);

/* id 5: idCount8 + idCount12 + idCount16 ids follow the head; 20 + 4 x that many bytes are sent. */
#define QOR_CYCLOR_COM_PDUGROUP_MAX_IDS 8185u
typedef struct Qor_Cyclor_Com_PduGroup_Config_t {
  uint32_t flags;                                /* +0 none */
  uint32_t field4;                               /* +4 */
  uint32_t idCount8;                             /* +8 */
  uint32_t idCount12;                            /* +12 */
  uint32_t idCount16;                            /* +16 */
  uint32_t ids[QOR_CYCLOR_COM_PDUGROUP_MAX_IDS]; /* +20 */
} Qor_Cyclor_Com_PduGroup_Config_t;
QOR_STATIC_ASSERT(offsetof(Qor_Cyclor_Com_PduGroup_Config_t, ids) == 20, "PDU group ids at 20");
QOR_API uint32_t Qor_Cyclor_Com_PduGroup_Config(uint32_t port, const Qor_Cyclor_Com_PduGroup_Config_t* record);

/* ids 6 (true) and 7 (false) */
typedef struct Qor_Cyclor_Com_TxPdu_TxMode_t {
  uint32_t flags;      /* +0 none */
  uint32_t field4;     /* +4 */
  uint8_t txMode;      /* +8 0-3 */
  uint8_t field9;      /* +9 */
  uint16_t reserved10; /* +10 */
  uint32_t field12;    /* +12 */
  uint32_t field16;    /* +16 */
  uint32_t field20;    /* +20 */
} Qor_Cyclor_Com_TxPdu_TxMode_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_Com_TxPdu_TxMode_t) == 24, "COM Tx mode record is 24 bytes");
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_TxMode_True(uint32_t port, const Qor_Cyclor_Com_TxPdu_TxMode_t* record);
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_TxMode_False(uint32_t port, const Qor_Cyclor_Com_TxPdu_TxMode_t* record);

/* id 8 */
typedef struct Qor_Cyclor_Com_TxPdu_PduCounter_t {
  uint32_t flags;      /* +0 none */
  uint32_t field4;     /* +4 */
  uint32_t field8;     /* +8 */
  uint8_t unused12[8]; /* +12 */
} Qor_Cyclor_Com_TxPdu_PduCounter_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_Com_TxPdu_PduCounter_t) == 20, "COM PDU counter record is 20 bytes");
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_PduCounter(uint32_t port, const Qor_Cyclor_Com_TxPdu_PduCounter_t* record);

/* id 9 */
typedef struct Qor_Cyclor_Com_TxPdu_Signal_t {
  uint32_t flags;           /* +0 bits 0, 1 */
  uint32_t field4;          /* +4 */
  uint32_t field8;          /* +8 */
  uint16_t field12;         /* +12 */
  uint16_t field14;         /* +14 */
  uint8_t field16[8];       /* +16 */
  uint8_t field24[8];       /* +24 */
  uint8_t endianness;       /* +32 0-2 */
  uint8_t signalType;       /* +33 0-12 */
  uint8_t transferProperty; /* +34 0-4 */
  uint8_t reserved35;       /* +35 */
  uint16_t field36;         /* +36 */
  uint16_t reserved38;      /* +38 */
  uint32_t field40;         /* +40 */
  uint32_t field44;         /* +44 sent with flag bit 1 only */
} Qor_Cyclor_Com_TxPdu_Signal_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_Com_TxPdu_Signal_t) == 48, "COM Tx PDU signal record is 48 bytes");
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_Signal(uint32_t port, const Qor_Cyclor_Com_TxPdu_Signal_t* record);

/* id 11 */
typedef struct Qor_Cyclor_Com_Signal_Config_t {
  uint32_t flags;           /* +0 none */
  uint32_t field4;          /* +4 */
  uint8_t signalType;       /* +8 0-12 */
  uint8_t signalLengthType; /* +9 0-2 */
  uint16_t reserved10;      /* +10 */
  uint32_t field12;         /* +12 */
} Qor_Cyclor_Com_Signal_Config_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_Com_Signal_Config_t) == 16, "COM signal record is 16 bytes");
QOR_API uint32_t Qor_Cyclor_Com_Signal_Config(uint32_t port, const Qor_Cyclor_Com_Signal_Config_t* record);

/* ids 12 (Tx) and 17 (Rx) */
typedef struct Qor_Cyclor_Com_Signal_PduSignal_Mapping_t {
  uint32_t flags;       /* +0 bits 0, 1 */
  uint8_t field4[16];   /* +4 */
  uint8_t unused20[16]; /* +20 */
} Qor_Cyclor_Com_Signal_PduSignal_Mapping_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_Com_Signal_PduSignal_Mapping_t) == 36, "COM signal mapping is 36 bytes");
QOR_API uint32_t Qor_Cyclor_Com_Signal_TxPduSignal_Mapping(uint32_t port,
                                                           const Qor_Cyclor_Com_Signal_PduSignal_Mapping_t* record);
QOR_API uint32_t Qor_Cyclor_Com_Signal_RxPduSignal_Mapping(uint32_t port,
                                                           const Qor_Cyclor_Com_Signal_PduSignal_Mapping_t* record);

/* id 13 */
typedef struct Qor_Cyclor_Com_RxPdu_Signal_t {
  uint32_t flags;      /* +0 bits 0, 1 */
  uint32_t field4;     /* +4 */
  uint32_t field8;     /* +8 */
  uint16_t field12;    /* +12 */
  uint16_t field14;    /* +14 */
  uint8_t field16[16]; /* +16 */
  uint8_t endianness;  /* +32 0-2 */
  uint8_t signalType;  /* +33 0-12 */
  uint16_t field34;    /* +34 */
  uint32_t field36;    /* +36 */
  uint32_t field40;    /* +40 */
  uint32_t field44;    /* +44 sent with flag bit 1 only */
} Qor_Cyclor_Com_RxPdu_Signal_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_Com_RxPdu_Signal_t) == 48, "COM Rx PDU signal record is 48 bytes");
QOR_API uint32_t Qor_Cyclor_Com_RxPdu_Signal(uint32_t port, const Qor_Cyclor_Com_RxPdu_Signal_t* record);

/* id 14 */
typedef struct Qor_Cyclor_Com_PduGateway_Mapping_Config_t {
  uint32_t flags;           /* +0 none */
  uint32_t field4;          /* +4 */
  uint32_t field8;          /* +8 */
  uint8_t transferProperty; /* +12 0-4 */
  uint8_t reserved13[3];    /* +13 */
} Qor_Cyclor_Com_PduGateway_Mapping_Config_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_Com_PduGateway_Mapping_Config_t) == 16, "COM PDU gateway record is 16 bytes");
QOR_API uint32_t Qor_Cyclor_Com_PduGateway_Mapping_Config(uint32_t port,
                                                          const Qor_Cyclor_Com_PduGateway_Mapping_Config_t* record);

/* id 15 */
typedef struct Qor_Cyclor_Com_SignalGateway_Mapping_Config_t {
  uint32_t flags;      /* +0 bits 0, 1 */
  uint8_t field4[16];  /* +4 */
  uint8_t unused20[4]; /* +20 */
  uint8_t field24[16]; /* +24 */
} Qor_Cyclor_Com_SignalGateway_Mapping_Config_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_Com_SignalGateway_Mapping_Config_t) == 40, "COM signal gateway is 40 bytes");
QOR_API uint32_t
Qor_Cyclor_Com_SignalGateway_Mapping_Config(uint32_t port, const Qor_Cyclor_Com_SignalGateway_Mapping_Config_t* record);

/* id 16: the checksum's parameters from byte 16 by its mode; modes 0, 1, 2 and 8 have none (16 bytes are sent). */
typedef struct Qor_Cyclor_Com_Checksum_Mode16_t {
  uint8_t count;       /* +16 data bytes; 20 + count bytes are sent */
  uint8_t reserved[3]; /* +17 */
  uint8_t data[255];   /* +20 */
} Qor_Cyclor_Com_Checksum_Mode16_t;
typedef struct Qor_Cyclor_Com_Checksum_Mode17_t {
  uint8_t field16;       /* +16 */
  uint8_t reserved17[3]; /* +17 */
  uint8_t field20[12];   /* +20 */
  uint8_t count32;       /* +32 */
  uint8_t count33;       /* +33 count32 + count33 data bytes; 36 + that many bytes are sent */
  uint16_t reserved34;   /* +34 */
  uint8_t data[510];     /* +36 */
} Qor_Cyclor_Com_Checksum_Mode17_t;
typedef struct Qor_Cyclor_Com_Checksum_Mode18_t {
  uint8_t field16;     /* +16 */
  uint8_t count;       /* +17 data bytes (the high byte of a u16 at 16); 36 + count bytes are sent */
  uint16_t reserved18; /* +18 */
  uint8_t field20[12]; /* +20 */
  uint32_t reserved32; /* +32 */
  uint8_t data[255];   /* +36 */
} Qor_Cyclor_Com_Checksum_Mode18_t;
typedef struct Qor_Cyclor_Com_Checksum_Mode21_t {
  uint16_t field16;      /* +16 */
  uint8_t endianness;    /* +18 0-2 */
  uint8_t reserved19;    /* +19 */
  uint8_t field20[12];   /* +20 */
  uint8_t field32;       /* +32 */
  uint8_t reserved33[3]; /* +33 */
  uint8_t field36[16];   /* +36 */
  uint32_t field52;      /* +52; 56 bytes are sent */
} Qor_Cyclor_Com_Checksum_Mode21_t;
typedef struct Qor_Cyclor_Com_Checksum_Mode22_t {
  uint32_t field16;    /* +16 */
  uint16_t field20;    /* +20 */
  uint16_t reserved22; /* +22; 24 bytes are sent */
} Qor_Cyclor_Com_Checksum_Mode22_t;
typedef struct Qor_Cyclor_Com_Checksum_Mode23_t {
  uint32_t field16;   /* +16 */
  uint8_t field20[7]; /* +20 */
  uint8_t reserved27; /* +27; 28 bytes are sent */
} Qor_Cyclor_Com_Checksum_Mode23_t;
typedef struct Qor_Cyclor_Com_TxPdu_Checksum_Config_t {
  uint32_t flags;       /* +0 bits 0, 1 */
  uint32_t field4;      /* +4 */
  uint32_t field8;      /* +8 */
  uint8_t checksumMode; /* +12 0, 1, 2, 8, 16, 17, 18, 21, 22, 23 */
  uint8_t field13;      /* +13 */
  uint16_t reserved14;  /* +14 */
  union {
    Qor_Cyclor_Com_Checksum_Mode16_t mode16;
    Qor_Cyclor_Com_Checksum_Mode17_t mode17;
    Qor_Cyclor_Com_Checksum_Mode18_t mode18;
    Qor_Cyclor_Com_Checksum_Mode21_t mode21;
    Qor_Cyclor_Com_Checksum_Mode22_t mode22;
    Qor_Cyclor_Com_Checksum_Mode23_t mode23;
  } parameters; /* +16 */
} Qor_Cyclor_Com_TxPdu_Checksum_Config_t;
QOR_STATIC_ASSERT(offsetof(Qor_Cyclor_Com_TxPdu_Checksum_Config_t, parameters) == 16, "checksum parameters at 16");
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_Com_TxPdu_Checksum_Config_t) == 548, "checksum record is 548 bytes");
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_Checksum_Config(uint32_t port,
                                                      const Qor_Cyclor_Com_TxPdu_Checksum_Config_t* record);

/* id 21 */
typedef struct Qor_Cyclor_Com_TxPdu_PduCounter_Increment_t {
  uint32_t flags;   /* +0 none */
  uint32_t field4;  /* +4 */
  uint32_t field8;  /* +8 */
  uint32_t field12; /* +12 */
  uint32_t field16; /* +16 */
  uint32_t field20; /* +20 */
} Qor_Cyclor_Com_TxPdu_PduCounter_Increment_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_Com_TxPdu_PduCounter_Increment_t) == 24, "COM counter increment is 24 bytes");
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_PduCounter_Increment(uint32_t port,
                                                           const Qor_Cyclor_Com_TxPdu_PduCounter_Increment_t* record);

/* id 22 */
typedef struct Qor_Cyclor_Com_TxPdu_Checksum_Error_t {
  uint32_t flags;        /* +0 none */
  uint32_t field4;       /* +4 */
  uint32_t field8;       /* +8 */
  uint8_t mode;          /* +12 0-1 */
  uint8_t reserved13[3]; /* +13 */
  uint32_t field16;      /* +16 */
} Qor_Cyclor_Com_TxPdu_Checksum_Error_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_Com_TxPdu_Checksum_Error_t) == 20, "COM checksum error record is 20 bytes");
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_Checksum_Error(uint32_t port,
                                                     const Qor_Cyclor_Com_TxPdu_Checksum_Error_t* record);

/* id 23 */
typedef struct Qor_Cyclor_Com_TxPdu_Transmit_Error_t {
  uint32_t flags;       /* +0 bit 0 */
  uint32_t field4;      /* +4 */
  uint8_t mode;         /* +8 0-1 */
  uint8_t reserved9[3]; /* +9 */
  uint32_t field12;     /* +12 */
  uint32_t field16;     /* +16 */
} Qor_Cyclor_Com_TxPdu_Transmit_Error_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_Com_TxPdu_Transmit_Error_t) == 20, "COM transmit error record is 20 bytes");
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_Transmit_Error(uint32_t port,
                                                     const Qor_Cyclor_Com_TxPdu_Transmit_Error_t* record);

/* id 24: 16 + count bytes are sent. */
typedef struct Qor_Cyclor_Com_TxPdu_Checksum_IncludedBytes_t {
  uint32_t flags;     /* +0 none */
  uint32_t field4;    /* +4 */
  uint32_t field8;    /* +8 */
  uint32_t count;     /* +12 at most 255 */
  uint8_t bytes[255]; /* +16 */
} Qor_Cyclor_Com_TxPdu_Checksum_IncludedBytes_t;
QOR_STATIC_ASSERT(offsetof(Qor_Cyclor_Com_TxPdu_Checksum_IncludedBytes_t, bytes) == 16, "included bytes at 16");
QOR_API uint32_t
Qor_Cyclor_Com_TxPdu_Checksum_IncludedBytes(uint32_t port, const Qor_Cyclor_Com_TxPdu_Checksum_IncludedBytes_t* record);

/* id 25 */
typedef struct Qor_Cyclor_Com_TxPdu_Ramp_Config_t {
  uint32_t flags;        /* +0 bits 0-7 */
  uint32_t field4;       /* +4 */
  uint32_t field8;       /* +8 */
  uint8_t rampType;      /* +12 0-1 */
  uint8_t rampDirection; /* +13 0-1 */
  uint8_t field14;       /* +14 */
  uint8_t field15;       /* +15 */
  uint8_t field16[32];   /* +16 */
  uint32_t field48;      /* +48 */
  uint32_t field52;      /* +52 */
  uint32_t field56;      /* +56 */
  uint32_t reserved60;   /* +60 */
} Qor_Cyclor_Com_TxPdu_Ramp_Config_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_Com_TxPdu_Ramp_Config_t) == 64, "COM ramp record is 64 bytes");
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_Ramp_Config(uint32_t port, const Qor_Cyclor_Com_TxPdu_Ramp_Config_t* record);

/* id 30: wrapper types 0 and 1 send the 16-byte head; type 2 ("Custom1") goes on with its own parameters, and
 * 24 + 4 x count bytes are sent. */
typedef struct Qor_Cyclor_Com_TxPdu_Checksum_Wrapper_t {
  uint32_t flags;        /* +0 none */
  uint32_t field4;       /* +4 */
  uint32_t field8;       /* +8 */
  uint8_t wrapperType;   /* +12 0-2 */
  uint8_t reserved13[3]; /* +13 */
  uint32_t custom1Flags; /* +16 none */
  uint8_t count;         /* +20 */
  uint8_t field21;       /* +21 */
  uint16_t reserved22;   /* +22 */
  uint32_t values[255];  /* +24 */
} Qor_Cyclor_Com_TxPdu_Checksum_Wrapper_t;
QOR_STATIC_ASSERT(offsetof(Qor_Cyclor_Com_TxPdu_Checksum_Wrapper_t, values) == 24, "wrapper values at 24");
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_Checksum_Wrapper(uint32_t port,
                                                       const Qor_Cyclor_Com_TxPdu_Checksum_Wrapper_t* record);

/* id 31: algorithm 7 takes a period of 2 to 4,294,967,294 and an offset below it. */
typedef struct Qor_Cyclor_Com_TxPdu_Signal_Filter_Config_t {
  uint32_t flags;        /* +0 none */
  uint32_t field4;       /* +4 */
  uint32_t field8;       /* +8 */
  uint8_t algorithm;     /* +12 0-7 */
  uint8_t reserved13[3]; /* +13 */
  uint8_t field16[32];   /* +16 */
  uint32_t offset;       /* +48 */
  uint32_t period;       /* +52 */
} Qor_Cyclor_Com_TxPdu_Signal_Filter_Config_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_Com_TxPdu_Signal_Filter_Config_t) == 56, "COM filter record is 56 bytes");
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_Signal_Filter_Config(uint32_t port,
                                                           const Qor_Cyclor_Com_TxPdu_Signal_Filter_Config_t* record);

/* id 26 */
typedef struct Qor_Cyclor_SignalGroup_TxPdu_Config_t {
  uint32_t flags;           /* +0 bit 0 */
  uint32_t field4;          /* +4 */
  uint32_t field8;          /* +8 */
  uint16_t field12;         /* +12 */
  uint8_t transferProperty; /* +14 0-4 */
  uint8_t reserved15;       /* +15 */
} Qor_Cyclor_SignalGroup_TxPdu_Config_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_SignalGroup_TxPdu_Config_t) == 16, "signal group Tx record is 16 bytes");
QOR_API uint32_t Qor_Cyclor_SignalGroup_TxPdu_Config(uint32_t port,
                                                     const Qor_Cyclor_SignalGroup_TxPdu_Config_t* record);

/* id 28 */
typedef struct Qor_Cyclor_SignalGroup_RxPdu_Config_t {
  uint32_t flags;      /* +0 bits 0, 1 */
  uint32_t field4;     /* +4 */
  uint32_t field8;     /* +8 */
  uint16_t field12;    /* +12 */
  uint16_t reserved14; /* +14 */
} Qor_Cyclor_SignalGroup_RxPdu_Config_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_SignalGroup_RxPdu_Config_t) == 16, "signal group Rx record is 16 bytes");
QOR_API uint32_t Qor_Cyclor_SignalGroup_RxPdu_Config(uint32_t port,
                                                     const Qor_Cyclor_SignalGroup_RxPdu_Config_t* record);

/* ids 27 (Tx, flags bit 0) and 29 (Rx, flags bits 0-2) */
typedef struct Qor_Cyclor_SignalGroup_Mapping_t {
  uint32_t flags;     /* +0 */
  uint8_t field4[16]; /* +4 */
} Qor_Cyclor_SignalGroup_Mapping_t;
QOR_STATIC_ASSERT(sizeof(Qor_Cyclor_SignalGroup_Mapping_t) == 20, "signal group mapping is 20 bytes");
QOR_API uint32_t Qor_Cyclor_SignalGroup_TxPdu_Mapping(uint32_t port, const Qor_Cyclor_SignalGroup_Mapping_t* record);
QOR_API uint32_t Qor_Cyclor_SignalGroup_RxPdu_Mapping(uint32_t port, const Qor_Cyclor_SignalGroup_Mapping_t* record);

/* Transfer property 0-4, unchanged. */
QOR_API uint32_t Qor_Cyclor_Com_Translate_TransferProperty_Api2Fw(uint32_t port, uint32_t value, uint8_t* out);

/* ---- COM at run time ---- */
/* A ramp of Qor_Cyclor_Com_TxPdu_Ramp_Control (12 bytes); mode 0 or 1. */
typedef struct Qor_Cyclor_Com_TxPdu_RampControl_t {
  uint32_t value0;
  uint32_t value1;
  uint8_t mode;
  uint8_t reserved[3];
} Qor_Cyclor_Com_TxPdu_RampControl_t;

/* The longest Tx PDU that the write and the signal write take. */
#define QOR_CYCLOR_MAX_TXPDU_DATA 4068u
#define QOR_CYCLOR_MAX_SIGNAL_WRITE_DATA 32748u

QOR_API uint32_t Qor_Cyclor_Com_Init(uint32_t port);
QOR_API uint32_t Qor_Cyclor_Com_DeInit(uint32_t port);
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_Send(uint32_t port, uint32_t pduId);
/* Flags: bit 0. */
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_Write(uint32_t port, uint32_t flags, uint32_t pduId, uint32_t length,
                                            const uint8_t* data);
/* *size: room in, PDU length out; a longer PDU fills the room and gives 0x20A0009. Flags: bit 0. */
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_Read(uint32_t port, uint32_t flags, uint32_t pduId, uint32_t* size, void* data);
/* Property ids 0, 1 and 2. */
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_Property_SetById(uint32_t port, uint32_t pduId, uint32_t propertyId,
                                                       uint32_t value);
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_Property_GetById(uint32_t port, uint32_t pduId, uint32_t propertyId,
                                                       uint32_t* value);
/* At most 255 ramps (more are refused with 0x20A0005). Flags: none. */
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_Ramp_Control(uint32_t port, uint32_t flags, uint32_t count,
                                                   const Qor_Cyclor_Com_TxPdu_RampControl_t* ramps);
QOR_API uint32_t Qor_Cyclor_Com_TxPdu_Signal_Write(uint32_t port, uint32_t pduId, uint32_t signalId, uint32_t length,
                                                   const uint8_t* data);
/* Raw signal data, past the host's signal table. */
QOR_API uint32_t Qor_Cyclor_Com_Signal_WriteSignal(uint32_t port, uint16_t signalId, uint16_t length,
                                                   const uint8_t* data);
QOR_API uint32_t Qor_Cyclor_SignalGroup_TxPdu_Write(uint32_t port, const uint32_t ids[2]);
QOR_API uint32_t Qor_Cyclor_SignalGroup_RxPdu_Read(uint32_t port, const uint32_t ids[2]);

/* ---- COM signal monitors ----
 * The firmware records every change of a monitor's signals; the library fetches the recorded items and hands them out
 * one by one, in order. Items of an answer that do not fit in it, or that name a signal the monitor does not have,
 * are reported once after the good ones: 0x20A0003 or 0x20A0008 with the number dropped. */
typedef struct Qor_Cyclor_Com_SignalMonitor_Config_t {
  uint32_t flags; /* bit 0 */
  uint32_t word1;
  uint32_t word2;
  uint32_t word3;
  uint16_t signalCount; /* at most (the port's maximum parameter length - 24) / 8 */
  uint16_t reserved;
} Qor_Cyclor_Com_SignalMonitor_Config_t;

/* flags: bit 0 record a time stamp, bit 1 deliver the physical value. */
typedef struct Qor_Cyclor_Com_SignalMonitor_Entry_t {
  uint16_t signalId;
  uint16_t reserved;
  uint32_t flags;
} Qor_Cyclor_Com_SignalMonitor_Entry_t;

/* flags: none; for the deletion bit 0 means every monitor of the port. */
typedef struct Qor_Cyclor_Com_SignalMonitor_Handle_t {
  uint32_t flags;
  uint32_t monitorId;
} Qor_Cyclor_Com_SignalMonitor_Handle_t;

/* status: bits 0-1 the item's status, bit 2 physical value, bit 3 time stamp present (else timeStamp is 0). */
#pragma pack(push, 4)
typedef struct Qor_Cyclor_Com_SignalMonitor_DataHeader_t {
  uint32_t monitorId;
  uint16_t signalId;
  uint16_t reserved;
  uint64_t timeStamp;
  uint32_t status;
} Qor_Cyclor_Com_SignalMonitor_DataHeader_t;
#pragma pack(pop)

/* size: the bytes the next data call delivers. */
typedef struct Qor_Cyclor_Com_SignalMonitor_Info_t {
  uint32_t monitorId;
  uint16_t signalId;
  uint16_t reserved;
  uint32_t size;
} Qor_Cyclor_Com_SignalMonitor_Info_t;

/* The signals must be in the port's signal table (0x20A0003 otherwise, and no monitor is made). */
QOR_API uint32_t Qor_Cyclor_Com_SignalMonitor_Config(uint32_t port, const Qor_Cyclor_Com_SignalMonitor_Config_t* config,
                                                     const Qor_Cyclor_Com_SignalMonitor_Entry_t* signals,
                                                     uint32_t* monitorId);
/* out: the firmware's words 1, 0, 2 and 3 of its answer. */
QOR_API uint32_t Qor_Cyclor_Com_SignalMonitor_Start(uint32_t port, const Qor_Cyclor_Com_SignalMonitor_Handle_t* handle,
                                                    uint32_t out[4]);
QOR_API uint32_t Qor_Cyclor_Com_SignalMonitor_Stop(uint32_t port, const Qor_Cyclor_Com_SignalMonitor_Handle_t* handle,
                                                   uint32_t out[4]);
/* The next item without taking it; 0x20A000E when the firmware has none. */
QOR_API uint32_t Qor_Cyclor_Com_SignalMonitor_GetSignalInfo(uint32_t port,
                                                            const Qor_Cyclor_Com_SignalMonitor_Handle_t* handle,
                                                            Qor_Cyclor_Com_SignalMonitor_Info_t* info);
/* Takes the next item: *size room in, value size out (0x20A0009 and the item kept when the room is smaller). */
QOR_API uint32_t Qor_Cyclor_Com_SignalMonitor_GetSignalData(uint32_t port,
                                                            const Qor_Cyclor_Com_SignalMonitor_Handle_t* handle,
                                                            Qor_Cyclor_Com_SignalMonitor_DataHeader_t* header,
                                                            uint32_t* size, void* value);
/* Skips the next item (fetching when none is left, which is all the call does then). */
QOR_API uint32_t Qor_Cyclor_Com_SignalMonitor_SwitchToNextSignal(uint32_t port,
                                                                 const Qor_Cyclor_Com_SignalMonitor_Handle_t* handle);
QOR_API uint32_t Qor_Cyclor_Com_SignalMonitor_Delete(uint32_t port,
                                                     const Qor_Cyclor_Com_SignalMonitor_Handle_t* handle);

QOR_END_DECLS

#endif
