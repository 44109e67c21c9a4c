// ECEDOC commerce documents: the tags, the document types and the record
// layouts, and the two reports that read them.
//
// An ECEDOC body is made only of eight-character opening tags, nine-character
// closing tags and fixed-width text records, back to back, with no separators.
// Seven opening tags carry a record body directly behind them; which layout
// that body has follows from the tag and from the document type, which the
// first two characters of the last PROLOG record set. Every tag is recognised
// wherever it stands: nesting, order and pairing of tags are not checked.
//
// formatECEDOC prints every record field by field (value at column 35);
// summarizeECEDOC writes the few short items of a summary entry that
// identify the document. Both walk the body tag by tag and end at the first
// bytes that are no tag, with an "Unknown Tag" line.
#pragma once

#include <cstdint>

#include "base/byte_view.h"
#include "base/record_layout.h"
#include "base/report.h"

namespace cap {

// The document type, from the first two characters of the PROLOG record.
// UC documents (shopper updates) share the NC layout.
enum class EcedocType : std::uint8_t { None, PQ, OS, PP, NC, ON };

// The type named by the first two bytes of `code` ("PQ", "OS", "PP", "NC" or
// "UC", "ON"; exact and case-sensitive), None for anything else.
EcedocType docTypeECEDOC(ByteView code);

// The detailed report of a body that begins with "<ECEDOC>".
void formatECEDOC(const Report& r, ByteView body);

// The items of one summary entry for a body that begins with "<ECEDOC>",
// without the entry's closing line breaks.
void summarizeECEDOC(const Report& r, ByteView body);

// The user field record: a heading line, its two fields, then the value as
// wide as FieldLength says; then the report stream is flushed. `record`
// starts at the first byte after the tag; fields past its end show no value.
void printDATUSR(const Report& r, ByteView record);

namespace ecedoc {

// The record layouts. Offsets and widths are in bytes from the first byte
// after the tag. Every layout but PROLOG and DATUSR begins with a
// VersionNumber that selects nothing. The three credentials of the shopper
// registration are Secret rows.

// PROLOG, 22 bytes
inline constexpr FieldRow kPrologRows[] = {
    // clang-format off
    // name          offset width show   suffix
    {"NC_MsgType",       0,  10, Show::Text, nullptr},
    {"NC_MsgVersion",   10,   2, Show::Text, nullptr},
    {"NC_RESERVED",     12,  10, Show::Text, nullptr},
    // clang-format on
};
static_assert(tilesExactly(kPrologRows, 22));
inline constexpr RecordLayout kProlog{kPrologRows, 22, Look::TextLines};

// HDR010 of a PQ document, 96 bytes
inline constexpr FieldRow kHdr010PqRows[] = {
    // clang-format off
    // name                 offset width show   suffix
    {"VersionNumber",           0,   2, Show::Text, nullptr},
    {"NC_ProductRefNumber",     2,  10, Show::Text, nullptr},
    {"NC_ProductQuanty",       12,  10, Show::Text, nullptr},
    {"NC_ProductNumber",       22,  64, Show::Text, nullptr},
    {"NC_MerchantRefNumber",   86,  10, Show::Text, nullptr},
    // clang-format on
};
static_assert(tilesExactly(kHdr010PqRows, 96));
inline constexpr RecordLayout kHdr010Pq{kHdr010PqRows, 96, Look::TextLines};

// HDR010 of an OS document, 267 bytes
inline constexpr FieldRow kHdr010OsRows[] = {
    // clang-format off
    // name                     offset width show   suffix
    {"VersionNumber",               0,   2, Show::Text, nullptr},
    {"NC_OrderRefNumber",           2,  10, Show::Text, nullptr},
    {"NC_CustomerOrderNumber",     12,  64, Show::Text, nullptr},
    {"NC_CurrencyType",            76,  10, Show::Text, nullptr},
    {"NC_TotalPrice",              86,  16, Show::Text, nullptr},
    {"NC_TotalTaxPrice",          102,  16, Show::Text, nullptr},
    {"NC_TotalShippingPrice",     118,  16, Show::Text, nullptr},
    {"NC_TotalTaxShippingPrice",  134,  16, Show::Text, nullptr},
    {"NC_ShopperLoginID",         150,  31, Show::Text, nullptr},
    {"NC_MerchantOrderNumber",    181,  30, Show::Text, nullptr},
    {"NC_OrderStatus",            211,  32, Show::Text, nullptr},
    {"NC_ScheduleShipDate",       243,   8, Show::Text, nullptr},
    {"NC_ActualShipDate",         251,   8, Show::Text, nullptr},
    {"NC_PlaceDate",              259,   8, Show::Text, nullptr},
    // clang-format on
};
static_assert(tilesExactly(kHdr010OsRows, 267));
inline constexpr RecordLayout kHdr010Os{kHdr010OsRows, 267, Look::TextLines};

// HDR010 of a PP document, 225 bytes
inline constexpr FieldRow kHdr010PpRows[] = {
    // clang-format off
    // name                  offset width show   suffix
    {"VersionNumber",            0,   2, Show::Text, nullptr},
    {"NC_ProductRefNumber",      2,  10, Show::Text, nullptr},
    {"NC_ProductPrice",         12,  16, Show::Text, nullptr},
    {"NC_CurrencyType",         28,  10, Show::Text, nullptr},
    {"NC_ShopperGroup",         38,  10, Show::Text, nullptr},
    {"NC_Precedence",           48,  10, Show::Text, nullptr},
    {"NC_MerchantRefNumber",    58,  10, Show::Text, nullptr},
    {"NC_ProductNumber",        68,  64, Show::Text, nullptr},
    {"NC_ProductPriceRefNum",  132,  10, Show::Text, nullptr},
    {"NC_StartTimestamp",      142,  26, Show::Text, nullptr},
    {"NC_EndTimestamp",        168,  26, Show::Text, nullptr},
    {"NC_PriceCustomField1",   194,  30, Show::Text, nullptr},
    {"NC_PriceCustomField2",   224,   1, Show::Text, nullptr},
    // clang-format on
};
static_assert(tilesExactly(kHdr010PpRows, 225));
inline constexpr RecordLayout kHdr010Pp{kHdr010PpRows, 225, Look::TextLines};

// HDR010 of an NC or UC document, 2709 bytes
inline constexpr FieldRow kHdr010NcRows[] = {
    // clang-format off
    // name                 offset width show   suffix
    {"VersionNumber",           0,   2, Show::Text,   nullptr},
    {"NC_LoginId",              2,  31, Show::Text,   nullptr},
    {"NC_Password",            33,  12, Show::Secret, nullptr},
    {"NC_VerifyPassword",      45,  12, Show::Secret, nullptr},
    {"NC_MerchantRefNumber",   57,  10, Show::Text,   nullptr},
    {"NC_MethodComm",          67,   2, Show::Text,   nullptr},
    {"NC_ChallengeQues",       69, 250, Show::Text,   nullptr},
    {"NC_ChallengeAns",       319, 250, Show::Secret, nullptr},
    {"NC_ShopperField1",      569, 254, Show::Text,   nullptr},
    {"NC_ShopperField2",      823, 254, Show::Text,   nullptr},
    {"NC_Title",             1077,   5, Show::Text,   nullptr},
    {"NC_LastName",          1082,  30, Show::Text,   nullptr},
    {"NC_FirstName",         1112,  30, Show::Text,   nullptr},
    {"NC_MiddleName",        1142,  30, Show::Text,   nullptr},
    {"NC_RepCompany",        1172,  80, Show::Text,   nullptr},
    {"NC_Phone1",            1252,  30, Show::Text,   nullptr},
    {"NC_Phone2",            1282,  30, Show::Text,   nullptr},
    {"NC_Fax",               1312,  30, Show::Text,   nullptr},
    {"NC_Addr1",             1342,  50, Show::Text,   nullptr},
    {"NC_Addr2",             1392,  50, Show::Text,   nullptr},
    {"NC_Addr3",             1442,  50, Show::Text,   nullptr},
    {"NC_City",              1492,  30, Show::Text,   nullptr},
    {"NC_State",             1522,  20, Show::Text,   nullptr},
    {"NC_Country",           1542,  30, Show::Text,   nullptr},
    {"NC_ZipCode",           1572,  20, Show::Text,   nullptr},
    {"NC_Email1",            1592, 254, Show::Text,   nullptr},
    {"NC_Email2",            1846, 254, Show::Text,   nullptr},
    {"NC_DayPhoneType",      2100,   3, Show::Text,   nullptr},
    {"NC_DayPhoneList",      2103,   1, Show::Text,   nullptr},
    {"NC_EveningPhoneType",  2104,   3, Show::Text,   nullptr},
    {"NC_EveningPhoneList",  2107,   1, Show::Text,   nullptr},
    {"NC_BestTimeToCall",    2108,   1, Show::Text,   nullptr},
    {"NC_PackageInsert",     2109,   1, Show::Text,   nullptr},
    {"NC_AddressOptField1",  2110,   3, Show::Text,   nullptr},
    {"NC_AddressOptField2",  2113,   1, Show::Text,   nullptr},
    {"NC_ShopperGender",     2114,   1, Show::Text,   nullptr},
    {"NC_ShopperAge",        2115,  10, Show::Text,   nullptr},
    {"NC_ShopperIncome",     2125,  10, Show::Text,   nullptr},
    {"NC_MaritalStatus",     2135,   1, Show::Text,   nullptr},
    {"NC_NumberofChildren",  2136,  10, Show::Text,   nullptr},
    {"NC_NumberInHouse",     2146,  10, Show::Text,   nullptr},
    {"NC_ShopperCompany",    2156,  30, Show::Text,   nullptr},
    {"NC_ShopperInterest",   2186, 254, Show::Text,   nullptr},
    {"NC_PreviousOrderFlag", 2440,   1, Show::Text,   nullptr},
    {"NC_DemogField1",       2441,   1, Show::Text,   nullptr},
    {"NC_DemogField2",       2442,   1, Show::Text,   nullptr},
    {"NC_DemogField3",       2443,   1, Show::Text,   nullptr},
    {"NC_DemogField4",       2444,   1, Show::Text,   nullptr},
    {"NC_DemogField5",       2445, 254, Show::Text,   nullptr},
    {"NC_DemogField6",       2699,  10, Show::Text,   nullptr},
    // clang-format on
};
static_assert(tilesExactly(kHdr010NcRows, 2709));
inline constexpr RecordLayout kHdr010Nc{kHdr010NcRows, 2709, Look::TextLines};

// HDR010 of an ON document, 440 bytes
inline constexpr FieldRow kHdr010OnRows[] = {
    // clang-format off
    // name                     offset width show   suffix
    {"VersionNumber",               0,   2, Show::Text, nullptr},
    {"NC_OrderRefNumber",           2,  10, Show::Text, nullptr},
    {"NC_OrderDate",               12,   8, Show::Text, nullptr},
    {"NC_OrderTime",               20,   6, Show::Text, nullptr},
    {"NC_CurrencyType",            26,  10, Show::Text, nullptr},
    {"NC_TotalPrice",              36,  16, Show::Text, nullptr},
    {"NC_TotalTaxPrice",           52,  16, Show::Text, nullptr},
    {"NC_TotalShippingPrice",      68,  16, Show::Text, nullptr},
    {"NC_TotalTaxShippingPrice",   84,  16, Show::Text, nullptr},
    {"NC_ShopperRefNumber",       100,  10, Show::Text, nullptr},
    {"NC_MerchantRefNumber",      110,  10, Show::Text, nullptr},
    {"NC_MerchantOrderNumber",    120,  30, Show::Text, nullptr},
    {"NC_BillToRefNumber",        150,  10, Show::Text, nullptr},
    {"NC_OrderCustField1",        160,  10, Show::Text, nullptr},
    {"NC_OrderCustField2",        170,  16, Show::Text, nullptr},
    {"NC_OrderCustField3",        186, 254, Show::Text, nullptr},
    // clang-format on
};
static_assert(tilesExactly(kHdr010OnRows, 440));
inline constexpr RecordLayout kHdr010On{kHdr010OnRows, 440, Look::TextLines};

// HDR020 of an ON document, 1101 bytes
inline constexpr FieldRow kHdr020OnRows[] = {
    // clang-format off
    // name                     offset width show   suffix
    {"VersionNumber",               0,   2, Show::Text, nullptr},
    {"NC_ShopperLoginID",           2,  31, Show::Text, nullptr},
    {"NC_PurchaserLastName",       33,  30, Show::Text, nullptr},
    {"NC_PurchaserMiddleName",     63,  30, Show::Text, nullptr},
    {"NC_PurchaserFirstName",      93,  30, Show::Text, nullptr},
    {"NC_PurchaserAddr1",         123,  50, Show::Text, nullptr},
    {"NC_PurchaserAddr2",         173,  50, Show::Text, nullptr},
    {"NC_PurchaserAddr3",         223,  50, Show::Text, nullptr},
    {"NC_PurchaserCity",          273,  30, Show::Text, nullptr},
    {"NC_PurchaserState",         303,  20, Show::Text, nullptr},
    {"NC_PurchaserCountry",       323,  30, Show::Text, nullptr},
    {"NC_PurchaserZipCode",       353,  20, Show::Text, nullptr},
    {"NC_PurchaserEmail1",        373, 254, Show::Text, nullptr},
    {"NC_PurchaserEmail2",        627, 254, Show::Text, nullptr},
    {"NC_PurchaserPhone1",        881,  30, Show::Text, nullptr},
    {"NC_PurchaserPhone2",        911,  30, Show::Text, nullptr},
    {"NC_PurchaserFax",           941,  30, Show::Text, nullptr},
    {"NC_PurchaserCompanyName",   971,  80, Show::Text, nullptr},
    {"NC_PurchaserShopperGroup", 1051,  50, Show::Text, nullptr},
    // clang-format on
};
static_assert(tilesExactly(kHdr020OnRows, 1101));
inline constexpr RecordLayout kHdr020On{kHdr020OnRows, 1101, Look::TextLines};

// HDR030 of an ON document, 940 bytes
inline constexpr FieldRow kHdr030OnRows[] = {
    // clang-format off
    // name                offset width show   suffix
    {"VersionNumber",          0,   2, Show::Text, nullptr},
    {"NC_BillToLastName",      2,  30, Show::Text, nullptr},
    {"NC_BillToMiddleName",   32,  30, Show::Text, nullptr},
    {"NC_BillToFirstName",    62,  30, Show::Text, nullptr},
    {"NC_BillToAddr1",        92,  50, Show::Text, nullptr},
    {"NC_BillToAddr2",       142,  50, Show::Text, nullptr},
    {"NC_BillToAddr3",       192,  50, Show::Text, nullptr},
    {"NC_BillToCity",        242,  30, Show::Text, nullptr},
    {"NC_BillToState",       272,  20, Show::Text, nullptr},
    {"NC_BillToCountry",     292,  30, Show::Text, nullptr},
    {"NC_BillToZipCode",     322,  20, Show::Text, nullptr},
    {"NC_BillToEmail1",      342, 254, Show::Text, nullptr},
    {"NC_BillToEmail2",      596, 254, Show::Text, nullptr},
    {"NC_BillToPhone1",      850,  30, Show::Text, nullptr},
    {"NC_BillToPhone2",      880,  30, Show::Text, nullptr},
    {"NC_BillToFax",         910,  30, Show::Text, nullptr},
    // clang-format on
};
static_assert(tilesExactly(kHdr030OnRows, 940));
inline constexpr RecordLayout kHdr030On{kHdr030OnRows, 940, Look::TextLines};

// HDR040 of an ON document, 1050 bytes
inline constexpr FieldRow kHdr040OnRows[] = {
    // clang-format off
    // name                         offset width show   suffix
    {"VersionNumber",                   0,   2, Show::Text, nullptr},
    {"NC_SupplierName",                 2,  80, Show::Text, nullptr},
    {"NC_SupplierAddr1",               82,  50, Show::Text, nullptr},
    {"NC_SupplierAddr2",              132,  50, Show::Text, nullptr},
    {"NC_SupplierAddr3",              182,  50, Show::Text, nullptr},
    {"NC_SupplierCity",               232,  30, Show::Text, nullptr},
    {"NC_SupplierState",              262,  20, Show::Text, nullptr},
    {"NC_SupplierCountry",            282,  30, Show::Text, nullptr},
    {"NC_SupplierZipCode",            312,  20, Show::Text, nullptr},
    {"NC_SupplierPhone1",             332,  30, Show::Text, nullptr},
    {"NC_SupplierContactLastName",    362,  30, Show::Text, nullptr},
    {"NC_SupplierContactMiddleName",  392,  30, Show::Text, nullptr},
    {"NC_SupplierContactFirstName",   422,  30, Show::Text, nullptr},
    {"NC_SupplierContactTitle",       452,  30, Show::Text, nullptr},
    {"NC_SupplierContactPhone1",      482,  30, Show::Text, nullptr},
    {"NC_SupplierContactPhone2",      512,  30, Show::Text, nullptr},
    {"NC_SupplierContactEmail1",      542, 254, Show::Text, nullptr},
    {"NC_SupplierContactEmail2",      796, 254, Show::Text, nullptr},
    // clang-format on
};
static_assert(tilesExactly(kHdr040OnRows, 1050));
inline constexpr RecordLayout kHdr040On{kHdr040OnRows, 1050, Look::TextLines};

// ITM010 of an ON document, 2044 bytes
inline constexpr FieldRow kItm010OnRows[] = {
    // clang-format off
    // name                       offset width show   suffix
    {"VersionNumber",                 0,   2, Show::Text, nullptr},
    {"NC_ItemLineNumber",             2,   3, Show::Text, nullptr},
    {"NC_ItemRefNumber",              5,  10, Show::Text, nullptr},
    {"NC_ItemProductRefNumber",      15,  10, Show::Text, nullptr},
    {"NC_ItemProductNumber",         25,  64, Show::Text, nullptr},
    {"NC_ItemProductShortDesc",      89, 254, Show::Text, nullptr},
    {"NC_ItemUnitPrice",            343,  16, Show::Text, nullptr},
    {"NC_ItemCurrencyType",         359,  10, Show::Text, nullptr},
    {"NC_ItemProductQuantity",      369,  10, Show::Text, nullptr},
    {"NC_ItemShipToAddrRefNumber",  379,  10, Show::Text, nullptr},
    {"NC_ItemShipModeRefNumber",    389,  10, Show::Text, nullptr},
    {"NC_ItemStatus",               399,   1, Show::Text, nullptr},
    {"NC_ItemShipToLastName",       400,  30, Show::Text, nullptr},
    {"NC_ItemShipToMiddleName",     430,  30, Show::Text, nullptr},
    {"NC_ItemShipToFistName",       460,  30, Show::Text, nullptr},
    {"NC_ItemShipToAddr1",          490,  50, Show::Text, nullptr},
    {"NC_ItemShipToAddr2",          540,  50, Show::Text, nullptr},
    {"NC_ItemShipToAddr3",          590,  50, Show::Text, nullptr},
    {"NC_ItemShipToCity",           640,  30, Show::Text, nullptr},
    {"NC_ItemShipToState",          670,  20, Show::Text, nullptr},
    {"NC_ItemShipToCountry",        690,  30, Show::Text, nullptr},
    {"NC_ItemShipToZipCode",        720,  20, Show::Text, nullptr},
    {"NC_ItemShipToEmail1",         740, 254, Show::Text, nullptr},
    {"NC_ItemShipToEmail2",         994, 254, Show::Text, nullptr},
    {"NC_ItemShipToPhone1",        1248,  30, Show::Text, nullptr},
    {"NC_ItemShipToPhone2",        1278,  30, Show::Text, nullptr},
    {"NC_ItemShipToFax",           1308,  30, Show::Text, nullptr},
    {"NC_ItemShippingCarrier",     1338,  30, Show::Text, nullptr},
    {"NC_ItemShippingMethod",      1368,  30, Show::Text, nullptr},
    {"NC_ItemShipToComement",      1398, 254, Show::Text, nullptr},
    {"NC_ItemCreationTimestamp",   1652,  64, Show::Text, nullptr},
    {"NC_ItemUpdateTimestamp",     1716,  64, Show::Text, nullptr},
    {"NC_ItemCustField1",          1780,  10, Show::Text, nullptr},
    {"NC_ItemCustField2",          1790, 254, Show::Text, nullptr},
    // clang-format on
};
static_assert(tilesExactly(kItm010OnRows, 2044));
inline constexpr RecordLayout kItm010On{kItm010OnRows, 2044, Look::TextLines};

// ITM010 of any document that is not ON, the OS item layout, 488 bytes
inline constexpr FieldRow kItm010OsRows[] = {
    // clang-format off
    // name                         offset width show   suffix
    {"VersionNumber",                   0,   2, Show::Text, nullptr},
    {"NC_OrderRefNumber",               2,  10, Show::Text, nullptr},
    {"NC_MerchantOrderNumber",         12,  30, Show::Text, nullptr},
    {"NC_ItemRefNumber",               42,  10, Show::Text, nullptr},
    {"NC_ItemMerchantOrderNumber",     52,  30, Show::Text, nullptr},
    {"NC_OrderItemStatus",             82,  32, Show::Text, nullptr},
    {"NC_ItemScheduleShipDate",       114,   8, Show::Text, nullptr},
    {"NC_ItemActualShipDate",         122,   8, Show::Text, nullptr},
    {"NC_ItemPlaceDate",              130,   8, Show::Text, nullptr},
    {"NC_ItemQuantity",               138,  10, Show::Text, nullptr},
    {"NC_ItemCurrencyType",           148,  10, Show::Text, nullptr},
    {"NC_ItemUnitPrice",              158,  16, Show::Text, nullptr},
    {"NC_ItemTotalPrice",             174,  16, Show::Text, nullptr},
    {"NC_ItemTotalTaxPrice",          190,  16, Show::Text, nullptr},
    {"NC_ItemTotalShippingPrice",     206,  16, Show::Text, nullptr},
    {"NC_ItemTotalTaxShippingPrice",  222,  16, Show::Text, nullptr},
    {"NC_ItemComment",                238, 250, Show::Text, nullptr},
    // clang-format on
};
static_assert(tilesExactly(kItm010OsRows, 488));
inline constexpr RecordLayout kItm010Os{kItm010OsRows, 488, Look::TextLines};

// DATUSR, a user-defined field: 18 bytes, then a value of the length that
// FieldLength states. The length is read from the first nine characters of
// FieldLength only, and its line shows those nine; the tenth never counts.
inline constexpr FieldRow kDatusrRows[] = {
    // clang-format off
    // name        offset width show        suffix
    {"FieldName",       0,  8, Show::Text, nullptr},
    {"FieldLength",     8,  9, Show::Text, nullptr},
    {"",               17,  1, Show::Gap,  nullptr},  // tenth character of FieldLength
    // clang-format on
};
inline constexpr std::uint32_t kDatusrFixedLength = 18;
static_assert(tilesExactly(kDatusrRows, kDatusrFixedLength));
inline constexpr RecordLayout kDatusr{kDatusrRows, kDatusrFixedLength, Look::TextLines};

// The value length a DATUSR record states: its first nine FieldLength
// characters read as a decimal number (leading white space, an optional
// sign, digits up to the first other character; none gives 0). A negative
// length counts as 0.
std::uint32_t datusrValueLength(ByteView record);

}  // namespace ecedoc
}  // namespace cap
