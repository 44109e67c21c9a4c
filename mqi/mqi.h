/* The MQ C interface as this system uses and serves it: 32-bit MQLONG,
 * handles that are MQLONGs, the structures MQOD (versions 1-4), MQMD (1-2),
 * MQGMO (1-4), MQPMO (1-3) and MQCNO, the constants the programs and the
 * local queue manager use, and the calls.
 *
 * Declared here from the published interface (64-bit Linux, integers in
 * the machine's byte order); every size and offset a queue manager relies
 * on is checked at compile time at the end of this file. Usable from C and
 * C++.
 *
 * A structure's Version says how many of its bytes the caller passed: a
 * queue manager reads and writes no field beyond it (MQMD_LENGTH_1 etc.).
 */
#ifndef CAP_MQI_MQI_H
#define CAP_MQI_MQI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* int32_t fixes MQLONG at 32 bits, where long would be 64 bits on 64-bit Linux; every offset
   asserted at the end of the file depends on this width. */
typedef int32_t MQLONG;
typedef int64_t MQINT64;
typedef char MQCHAR;
typedef unsigned char MQBYTE;
typedef void* MQPTR;
/* Connection and object handles are plain MQLONGs: 0 (MQHC_DEF_HCONN, MQHO_NONE) means no handle
   yet, and -1 means unusable. */
typedef MQLONG MQHCONN;
typedef MQLONG MQHOBJ;
/* Message handles are 64 bits, so MQGMO's MsgHandle and MQPMO's message handles must sit on 8-byte
   offsets. */
typedef MQINT64 MQHMSG;

/* A variable-length string descriptor (MQOD version 4). */
typedef struct tagMQCHARV {
  /* An 8-byte pointer plus four MQLONGs makes 24 bytes with no padding, as the MQCHARV assert
     checks. */
  MQPTR VSPtr;
  MQLONG VSOffset;
  MQLONG VSBufSize;
  MQLONG VSLength;
  MQLONG VSCCSID;
} MQCHARV;

/* Object descriptor. */
typedef struct tagMQOD {
  /* StrucId holds four characters and no terminator, so only the first four bytes of MQOD_STRUC_ID
     are copied into it. */
  MQCHAR StrucId[4]; /* "OD  " */
  MQLONG Version;
  MQLONG ObjectType;
  /* The name fields are fixed-width arrays; setName fills them with zero padding, and a name of
     the full width carries no terminator. */
  MQCHAR ObjectName[48];
  MQCHAR ObjectQMgrName[48];
  MQCHAR DynamicQName[48];
  MQCHAR AlternateUserId[12];
  /* version 2 */
  MQLONG RecsPresent;
  MQLONG KnownDestCount;
  MQLONG UnknownDestCount;
  MQLONG InvalidDestCount;
  MQLONG ObjectRecOffset;
  MQLONG ResponseRecOffset;
  /* Six MQLONGs take version 2 from 168 to 192, an 8-byte boundary, so the two pointers need no
     padding and end at 208, which is MQOD_LENGTH_2. */
  MQPTR ObjectRecPtr;
  MQPTR ResponseRecPtr;
  /* version 3 */
  MQBYTE AlternateSecurityId[40];
  MQCHAR ResolvedQName[48];
  MQCHAR ResolvedQMgrName[48];
  /* version 4 */
  MQCHARV ObjectString;
  MQCHARV SelectionString;
  MQCHARV ResObjectString;
  /* Version 4 adds three 24-byte MQCHARVs and ResolvedType: 344 + 72 + 4 = 420, and the
     structure's 8-byte alignment rounds this up to sizeof 424. */
  MQLONG ResolvedType;
} MQOD;

/* Message descriptor. */
typedef struct tagMQMD {
  /* MQMD holds only MQLONGs and byte or character arrays, so no field is padded: for example
     Format sits at 32 and MsgId at 48, after the 8 Format bytes and the two MQLONGs Priority and
     Persistence. */
  MQCHAR StrucId[4]; /* "MD  " */
  MQLONG Version;
  MQLONG Report;
  MQLONG MsgType;
  MQLONG Expiry;
  MQLONG Feedback;
  MQLONG Encoding;
  MQLONG CodedCharSetId;
  MQCHAR Format[8];
  MQLONG Priority;
  MQLONG Persistence;
  MQBYTE MsgId[24];
  MQBYTE CorrelId[24];
  MQLONG BackoutCount;
  MQCHAR ReplyToQ[48];
  MQCHAR ReplyToQMgr[48];
  MQCHAR UserIdentifier[12];
  MQBYTE AccountingToken[32];
  MQCHAR ApplIdentityData[32];
  MQLONG PutApplType;
  MQCHAR PutApplName[28];
  MQCHAR PutDate[8];
  MQCHAR PutTime[8];
  MQCHAR ApplOriginData[4];
  /* version 2 */
  MQBYTE GroupId[24];
  /* GroupId starts at 324, where version 1 ends; its 24 bytes plus four MQLONGs give the 364 bytes
     of version 2. */
  MQLONG MsgSeqNumber;
  MQLONG Offset;
  MQLONG MsgFlags;
  MQLONG OriginalLength;
} MQMD;

/* Get-message options. */
typedef struct tagMQGMO {
  MQCHAR StrucId[4]; /* "GMO " */
  MQLONG Version;
  MQLONG Options;
  MQLONG WaitInterval; /* milliseconds, MQWI_UNLIMITED */
  MQLONG Signal1;
  MQLONG Signal2;
  MQCHAR ResolvedQName[48];
  /* version 2 */
  MQLONG MatchOptions;
  MQCHAR GroupStatus;
  MQCHAR SegmentStatus;
  MQCHAR Segmentation;
  MQCHAR Reserved1;
  /* version 3 */
  MQBYTE MsgToken[16];
  /* MsgToken fills 80 to 96 and ReturnedLength 96 to 100, the length of version 3. */
  MQLONG ReturnedLength;
  /* version 4 */
  MQLONG Reserved2;
  MQHMSG MsgHandle;
} MQGMO;

/* Put-message options. */
typedef struct tagMQPMO {
  MQCHAR StrucId[4]; /* "PMO " */
  MQLONG Version;
  MQLONG Options;
  MQLONG Timeout;
  MQHOBJ Context;
  MQLONG KnownDestCount;
  MQLONG UnknownDestCount;
  MQLONG InvalidDestCount;
  MQCHAR ResolvedQName[48];
  MQCHAR ResolvedQMgrName[48];
  /* version 2 */
  MQLONG RecsPresent;
  MQLONG PutMsgRecFields;
  MQLONG PutMsgRecOffset;
  MQLONG ResponseRecOffset;
  MQPTR PutMsgRecPtr;
  MQPTR ResponseRecPtr;
  /* version 3 */
  MQHMSG OriginalMsgHandle;
  MQHMSG NewMsgHandle;
  MQLONG Action;
  MQLONG PubLevel;
} MQPMO;

/* Connect options: the fields of version 1. Later versions append client
 * channel, security and balancing fields that the local queue manager
 * does not read (it reads Version and Options only). */
typedef struct tagMQCNO {
  MQCHAR StrucId[4]; /* "CNO " */
  MQLONG Version;
  MQLONG Options;
} MQCNO;

/* Structure identifiers, versions and lengths. */
#define MQOD_STRUC_ID "OD  "
#define MQMD_STRUC_ID "MD  "
#define MQGMO_STRUC_ID "GMO "
#define MQPMO_STRUC_ID "PMO "
#define MQCNO_STRUC_ID "CNO "

/* Each LENGTH is the size of the structure up to its version, which is also the offset of the
   first field of the next version. */
#define MQOD_VERSION_1 1
#define MQOD_VERSION_2 2
#define MQOD_VERSION_3 3
#define MQOD_VERSION_4 4
#define MQOD_LENGTH_1 168
#define MQOD_LENGTH_2 208
#define MQOD_LENGTH_3 344
#define MQOD_LENGTH_4 424
#define MQMD_VERSION_1 1
#define MQMD_VERSION_2 2
#define MQMD_LENGTH_1 324
#define MQMD_LENGTH_2 364
#define MQGMO_VERSION_1 1
#define MQGMO_VERSION_2 2
#define MQGMO_VERSION_3 3
#define MQGMO_VERSION_4 4
#define MQGMO_LENGTH_1 72
#define MQGMO_LENGTH_2 80
#define MQGMO_LENGTH_3 100
#define MQGMO_LENGTH_4 112
#define MQPMO_VERSION_1 1
#define MQPMO_VERSION_2 2
#define MQPMO_VERSION_3 3
#define MQPMO_LENGTH_1 128
#define MQPMO_LENGTH_2 160
#define MQPMO_LENGTH_3 184
#define MQCNO_VERSION_1 1
#define MQCNO_LENGTH_1 12

/* Completion codes. */
#define MQCC_OK 0
#define MQCC_WARNING 1
#define MQCC_FAILED 2

/* Reason codes. */
#define MQRC_NONE 0
#define MQRC_ALREADY_CONNECTED 2002
#define MQRC_BACKED_OUT 2003
#define MQRC_BUFFER_ERROR 2004
#define MQRC_BUFFER_LENGTH_ERROR 2005
#define MQRC_CHAR_ATTR_LENGTH_ERROR 2006
#define MQRC_CHAR_ATTRS_TOO_SHORT 2008
#define MQRC_CONNECTION_BROKEN 2009
#define MQRC_DATA_LENGTH_ERROR 2010
#define MQRC_EXPIRY_ERROR 2013
#define MQRC_HCONN_ERROR 2018
#define MQRC_HOBJ_ERROR 2019
#define MQRC_INT_ATTR_COUNT_TOO_SMALL 2022
#define MQRC_MD_ERROR 2026
#define MQRC_MSG_TOO_BIG_FOR_Q 2030
#define MQRC_NO_MSG_AVAILABLE 2033
#define MQRC_NO_MSG_UNDER_CURSOR 2034
#define MQRC_NOT_AUTHORIZED 2035
#define MQRC_NOT_OPEN_FOR_BROWSE 2036
#define MQRC_NOT_OPEN_FOR_INPUT 2037
#define MQRC_NOT_OPEN_FOR_INQUIRE 2038
#define MQRC_NOT_OPEN_FOR_OUTPUT 2039
#define MQRC_OBJECT_TYPE_ERROR 2043
#define MQRC_OD_ERROR 2044
#define MQRC_OPTIONS_ERROR 2046
#define MQRC_PRIORITY_EXCEEDS_MAXIMUM 2049
#define MQRC_PRIORITY_ERROR 2050
#define MQRC_Q_SPACE_NOT_AVAILABLE 2056
#define MQRC_Q_MGR_NAME_ERROR 2058
#define MQRC_Q_MGR_NOT_AVAILABLE 2059
#define MQRC_SELECTOR_ERROR 2067
#define MQRC_STORAGE_NOT_AVAILABLE 2071
#define MQRC_TRUNCATED_MSG_ACCEPTED 2079
#define MQRC_TRUNCATED_MSG_FAILED 2080
#define MQRC_UNKNOWN_OBJECT_NAME 2085
#define MQRC_UNKNOWN_REMOTE_Q_MGR 2087
#define MQRC_WAIT_INTERVAL_ERROR 2090
#define MQRC_OBJECT_DAMAGED 2101
#define MQRC_CNO_ERROR 2139
#define MQRC_PMO_ERROR 2173
#define MQRC_GMO_ERROR 2186
#define MQRC_UNEXPECTED_ERROR 2195
#define MQRC_RESOURCE_PROBLEM 2102
#define MQRC_NO_MSG_LOCKED 2209
#define MQRC_CALL_IN_PROGRESS 2219
#define MQRC_FUNCTION_NOT_SUPPORTED 2298

/* Data conversion on MQGET (MQGMO_CONVERT): reasons, character sets,
   encodings and the formats the conversion knows. */
#define MQRC_FORMAT_ERROR 2110
#define MQRC_SOURCE_CCSID_ERROR 2111
#define MQRC_TARGET_CCSID_ERROR 2115
#define MQRC_NOT_CONVERTED 2119
#define MQRC_CONVERTED_MSG_TOO_BIG 2120
#define MQCCSI_Q_MGR 0
#define MQCCSI_INHERIT (-2)
/* The mask picks the integer byte order out of an Encoding: MQENC_NATIVE 0x222 & 0xF = 2, which is
   MQENC_INTEGER_REVERSED. */
#define MQENC_INTEGER_MASK 0x0000000F
#define MQENC_INTEGER_NORMAL 0x00000001
#define MQENC_INTEGER_REVERSED 0x00000002
/* Formats are eight characters, the width of MQMD's Format field; MQFMT_NONE is all blanks. */
#define MQFMT_NONE "        "
#define MQFMT_STRING "MQSTR   "

/* Open options. */
#define MQOO_INPUT_AS_Q_DEF 0x00000001
#define MQOO_INPUT_SHARED 0x00000002
#define MQOO_INPUT_EXCLUSIVE 0x00000004
#define MQOO_BROWSE 0x00000008
#define MQOO_OUTPUT 0x00000010
#define MQOO_INQUIRE 0x00000020
#define MQOO_SET 0x00000040
#define MQOO_SAVE_ALL_CONTEXT 0x00000080
#define MQOO_PASS_IDENTITY_CONTEXT 0x00000100
#define MQOO_PASS_ALL_CONTEXT 0x00000200
#define MQOO_SET_IDENTITY_CONTEXT 0x00000400
#define MQOO_SET_ALL_CONTEXT 0x00000800
#define MQOO_FAIL_IF_QUIESCING 0x00002000

/* Close options. */
#define MQCO_NONE 0

/* Get-message options. */
#define MQGMO_NONE 0x00000000
/* Get options are single bits as well, so MQGMO_WAIT | MQGMO_SYNCPOINT | MQGMO_CONVERT is 0x4003. */
#define MQGMO_WAIT 0x00000001
#define MQGMO_SYNCPOINT 0x00000002
#define MQGMO_NO_SYNCPOINT 0x00000004
#define MQGMO_BROWSE_FIRST 0x00000010
#define MQGMO_BROWSE_NEXT 0x00000020
#define MQGMO_ACCEPT_TRUNCATED_MSG 0x00000040
#define MQGMO_MSG_UNDER_CURSOR 0x00000100
#define MQGMO_LOCK 0x00000200
#define MQGMO_UNLOCK 0x00000400
#define MQGMO_BROWSE_MSG_UNDER_CURSOR 0x00000800
#define MQGMO_FAIL_IF_QUIESCING 0x00002000
#define MQGMO_CONVERT 0x00004000

/* Match options (MQGMO version 2 and later). */
#define MQMO_NONE 0x00000000
#define MQMO_MATCH_MSG_ID 0x00000001
#define MQMO_MATCH_CORREL_ID 0x00000002

/* Put-message options. */
#define MQPMO_NONE 0x00000000
#define MQPMO_SYNCPOINT 0x00000002
#define MQPMO_NO_SYNCPOINT 0x00000004
#define MQPMO_DEFAULT_CONTEXT 0x00000020
#define MQPMO_NEW_MSG_ID 0x00000040
#define MQPMO_NEW_CORREL_ID 0x00000080
#define MQPMO_PASS_IDENTITY_CONTEXT 0x00000100
#define MQPMO_PASS_ALL_CONTEXT 0x00000200
#define MQPMO_SET_IDENTITY_CONTEXT 0x00000400
#define MQPMO_SET_ALL_CONTEXT 0x00000800
#define MQPMO_FAIL_IF_QUIESCING 0x00002000
#define MQPMO_NO_CONTEXT 0x00004000

/* Connect options. */
#define MQCNO_NONE 0x00000000
#define MQCNO_HANDLE_SHARE_NONE 0x00000020
#define MQCNO_HANDLE_SHARE_BLOCK 0x00000040
#define MQCNO_HANDLE_SHARE_NO_BLOCK 0x00000080

/* Handles. */
#define MQHC_DEF_HCONN 0
/* The unusable handles are -1, distinct from the "no handle" value 0. */
#define MQHC_UNUSABLE_HCONN (-1)
#define MQHO_NONE 0
#define MQHO_UNUSABLE_HOBJ (-1)

/* Message descriptor values. */
#define MQMT_DATAGRAM 8
#define MQEI_UNLIMITED (-1)
#define MQENC_NATIVE 0x00000222
#define MQPRI_PRIORITY_AS_Q_DEF (-1)
#define MQPER_NOT_PERSISTENT 0
#define MQPER_PERSISTENT 1
#define MQPER_PERSISTENCE_AS_Q_DEF 2
#define MQAT_NO_CONTEXT 0
#define MQAT_UNIX 6
#define MQWI_UNLIMITED (-1)
#define MQOL_UNDEFINED (-1)

/* Object types, queue types, MQINQ selectors. */
#define MQOT_Q 1
#define MQQT_LOCAL 1
#define MQIA_CURRENT_Q_DEPTH 3
#define MQIA_Q_TYPE 20
#define MQCA_Q_NAME 2016
#define MQ_Q_NAME_LENGTH 48
#define MQ_Q_MGR_NAME_LENGTH 48

/* MQCB and MQCTL operations. */
#define MQOP_DEREGISTER 0x00000200
#define MQOP_SUSPEND 0x00010000
#define MQOP_RESUME 0x00020000

/* The calls, as their function types (for a table filled by dlsym) and as
 * functions (served by the local queue manager's shared library). */
typedef void MQCONN_FN(MQCHAR* QMgrName, MQHCONN* Hconn, MQLONG* CompCode, MQLONG* Reason);
typedef void MQCONNX_FN(MQCHAR* QMgrName, MQCNO* ConnectOpts, MQHCONN* Hconn, MQLONG* CompCode, MQLONG* Reason);
typedef void MQDISC_FN(MQHCONN* Hconn, MQLONG* CompCode, MQLONG* Reason);
typedef void MQOPEN_FN(MQHCONN Hconn, void* ObjDesc, MQLONG Options, MQHOBJ* Hobj, MQLONG* CompCode, MQLONG* Reason);
typedef void MQCLOSE_FN(MQHCONN Hconn, MQHOBJ* Hobj, MQLONG Options, MQLONG* CompCode, MQLONG* Reason);
typedef void MQPUT_FN(MQHCONN Hconn, MQHOBJ Hobj, void* MsgDesc, void* PutMsgOpts, MQLONG BufferLength, void* Buffer,
                      MQLONG* CompCode, MQLONG* Reason);
typedef void MQPUT1_FN(MQHCONN Hconn, void* ObjDesc, void* MsgDesc, void* PutMsgOpts, MQLONG BufferLength, void* Buffer,
                       MQLONG* CompCode, MQLONG* Reason);
typedef void MQGET_FN(MQHCONN Hconn, MQHOBJ Hobj, void* MsgDesc, void* GetMsgOpts, MQLONG BufferLength, void* Buffer,
                      MQLONG* DataLength, MQLONG* CompCode, MQLONG* Reason);
typedef void MQCMIT_FN(MQHCONN Hconn, MQLONG* CompCode, MQLONG* Reason);
typedef void MQBACK_FN(MQHCONN Hconn, MQLONG* CompCode, MQLONG* Reason);
typedef void MQINQ_FN(MQHCONN Hconn, MQHOBJ Hobj, MQLONG SelectorCount, MQLONG* Selectors, MQLONG IntAttrCount,
                      MQLONG* IntAttrs, MQLONG CharAttrLength, MQCHAR* CharAttrs, MQLONG* CompCode, MQLONG* Reason);
typedef void MQSTAT_FN(MQHCONN Hconn, MQLONG Type, void* Status, MQLONG* CompCode, MQLONG* Reason);
typedef void MQCB_FN(MQHCONN Hconn, MQLONG Operation, void* CallbackDesc, MQHOBJ Hobj, void* MsgDesc, void* GetMsgOpts,
                     MQLONG* CompCode, MQLONG* Reason);
typedef void MQCTL_FN(MQHCONN Hconn, MQLONG Operation, void* ControlOpts, MQLONG* CompCode, MQLONG* Reason);

/* These declarations sit inside extern "C", so the names are not mangled, and a lookup by the
   plain name, such as "MQCONN", finds them in a shared library built from C++. */
MQCONN_FN MQCONN;
MQCONNX_FN MQCONNX;
MQDISC_FN MQDISC;
MQOPEN_FN MQOPEN;
MQCLOSE_FN MQCLOSE;
MQPUT_FN MQPUT;
MQPUT1_FN MQPUT1;
MQGET_FN MQGET;
MQCMIT_FN MQCMIT;
MQBACK_FN MQBACK;
MQINQ_FN MQINQ;
MQSTAT_FN MQSTAT;
MQCB_FN MQCB;
MQCTL_FN MQCTL;

#ifdef __cplusplus
} /* extern "C" */
#endif

/* The published sizes and offsets, proved. */
#ifdef __cplusplus
#define MQI_STATIC_ASSERT(cond, text) static_assert(cond, text)
#else
/* C11 _Static_assert in C and static_assert in C++ let both languages check the same layouts. */
#define MQI_STATIC_ASSERT(cond, text) _Static_assert(cond, text)
#endif

MQI_STATIC_ASSERT(sizeof(MQLONG) == 4 && sizeof(MQHCONN) == 4 && sizeof(MQHOBJ) == 4, "MQLONG is 32 bits");
/* Pointer width matters because MQOD, MQPMO and MQCHARV hold MQPTR fields; with 4-byte pointers
   every later offset would move. */
MQI_STATIC_ASSERT(sizeof(MQPTR) == 8, "the layouts are those of 64-bit Linux");

MQI_STATIC_ASSERT(offsetof(MQOD, Version) == 4 && offsetof(MQOD, ObjectType) == 8, "MQOD");
MQI_STATIC_ASSERT(offsetof(MQOD, ObjectName) == 12 && offsetof(MQOD, ObjectQMgrName) == 60, "MQOD");
MQI_STATIC_ASSERT(offsetof(MQOD, DynamicQName) == 108, "MQOD");
/* Each version boundary is asserted as the offset of the next version's first field, so a field of
   the wrong size, or a missing field, stops the compile. */
MQI_STATIC_ASSERT(offsetof(MQOD, RecsPresent) == MQOD_LENGTH_1, "MQOD version 1 is 168 bytes");
MQI_STATIC_ASSERT(offsetof(MQOD, AlternateSecurityId) == MQOD_LENGTH_2, "MQOD version 2 is 208 bytes");
MQI_STATIC_ASSERT(offsetof(MQOD, ObjectString) == MQOD_LENGTH_3, "MQOD version 3 is 344 bytes");
MQI_STATIC_ASSERT(sizeof(MQOD) == MQOD_LENGTH_4, "MQOD version 4 is 424 bytes");
MQI_STATIC_ASSERT(sizeof(MQCHARV) == 24, "MQCHARV");

MQI_STATIC_ASSERT(offsetof(MQMD, Format) == 32 && offsetof(MQMD, MsgId) == 48, "MQMD");
MQI_STATIC_ASSERT(offsetof(MQMD, CorrelId) == 72 && offsetof(MQMD, BackoutCount) == 96, "MQMD");
MQI_STATIC_ASSERT(offsetof(MQMD, UserIdentifier) == 196 && offsetof(MQMD, PutApplType) == 272, "MQMD");
MQI_STATIC_ASSERT(offsetof(MQMD, PutDate) == 304 && offsetof(MQMD, ApplOriginData) == 320, "MQMD");
MQI_STATIC_ASSERT(offsetof(MQMD, GroupId) == MQMD_LENGTH_1, "MQMD version 1 is 324 bytes");
MQI_STATIC_ASSERT(offsetof(MQMD, MsgSeqNumber) == 348 && offsetof(MQMD, Offset) == 352, "MQMD");
MQI_STATIC_ASSERT(offsetof(MQMD, MsgFlags) == 356 && offsetof(MQMD, OriginalLength) == 360, "MQMD");
MQI_STATIC_ASSERT(sizeof(MQMD) == MQMD_LENGTH_2, "MQMD version 2 is 364 bytes");

MQI_STATIC_ASSERT(offsetof(MQGMO, Options) == 8 && offsetof(MQGMO, WaitInterval) == 12, "MQGMO");
MQI_STATIC_ASSERT(offsetof(MQGMO, ResolvedQName) == 24, "MQGMO");
MQI_STATIC_ASSERT(offsetof(MQGMO, MatchOptions) == MQGMO_LENGTH_1, "MQGMO version 1 is 72 bytes");
MQI_STATIC_ASSERT(offsetof(MQGMO, MsgToken) == MQGMO_LENGTH_2, "MQGMO version 2 is 80 bytes");
MQI_STATIC_ASSERT(offsetof(MQGMO, ReturnedLength) == 96, "MQGMO");
MQI_STATIC_ASSERT(offsetof(MQGMO, Reserved2) == MQGMO_LENGTH_3, "MQGMO version 3 is 100 bytes");
MQI_STATIC_ASSERT(offsetof(MQGMO, MsgHandle) == 104, "MQGMO");
MQI_STATIC_ASSERT(sizeof(MQGMO) == MQGMO_LENGTH_4, "MQGMO version 4 is 112 bytes");

MQI_STATIC_ASSERT(offsetof(MQPMO, Options) == 8 && offsetof(MQPMO, Timeout) == 12, "MQPMO");
MQI_STATIC_ASSERT(offsetof(MQPMO, ResolvedQName) == 32 && offsetof(MQPMO, ResolvedQMgrName) == 80, "MQPMO");
MQI_STATIC_ASSERT(offsetof(MQPMO, RecsPresent) == MQPMO_LENGTH_1, "MQPMO version 1 is 128 bytes");
MQI_STATIC_ASSERT(offsetof(MQPMO, OriginalMsgHandle) == MQPMO_LENGTH_2, "MQPMO version 2 is 160 bytes");
MQI_STATIC_ASSERT(sizeof(MQPMO) == MQPMO_LENGTH_3, "MQPMO version 3 is 184 bytes");

MQI_STATIC_ASSERT(offsetof(MQCNO, Options) == 8 && sizeof(MQCNO) == MQCNO_LENGTH_1, "MQCNO version 1 is 12 bytes");

#undef MQI_STATIC_ASSERT

#endif /* CAP_MQI_MQI_H */
