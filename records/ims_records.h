// The records of the inventory application behind the IMS bridge, as
// layout tables.
//
// Two record kinds travel behind an MQIIH header: the confirmation record
// (97 bytes of text) and the delivery update record, which mixes text with
// 32-bit integers and 64-bit IEEE doubles, both little-endian. The delivery
// update record has two layouts: capview reads it byte-packed (473 bytes),
// siphon with natural alignment (each integer at a multiple of 4, each
// double at a multiple of 8, from the record's start; 504 bytes). The fill
// bytes of the aligned layout are Gap rows, so that both tables can be
// proved to cover their record without holes.
//
// Which delivery layout a program uses is set in its Report
// (Report::deliveryLayout): null is the packed layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/record_layout.h"

namespace cap::ims {

inline constexpr const char* kSp = " ";  // every record line ends in a space

// Confirmation record.
inline constexpr FieldRow kConfirmRows[] = {
    // clang-format off
    // name        offset width show        suffix
    {"LIEFER",         0,  8, Show::Text, kSp},
    {"LIEFSNR",        8, 11, Show::Text, kSp},
    {"OBJEKTNR",      19, 15, Show::Text, kSp},
    {"BESTNR",        34, 15, Show::Text, kSp},
    {"FAELLIGK",      49,  8, Show::Text, kSp},
    {"LIEFVNR",       57,  8, Show::Text, kSp},
    {"BELEGNR",       65,  8, Show::Text, kSp},
    {"ZAHLNR",        73,  8, Show::Text, kSp},
    {"AVISNR",        81,  8, Show::Text, kSp},
    {"ZAHLTERM",      89,  8, Show::Text, kSp},
    // clang-format on
};
inline constexpr std::uint32_t kConfirmLength = 97;
static_assert(tilesExactly(kConfirmRows, kConfirmLength));
inline constexpr RecordLayout kConfirm{kConfirmRows, kConfirmLength};

// Delivery update record, byte-packed (capview).
inline constexpr FieldRow kDeliveryPackedRows[] = {
    // clang-format off
    // name          offset width show          suffix
    {"FUNKTION",         0,  1, Show::Text,    kSp},
    {"SATZART",          1,  8, Show::Text,    kSp},
    {"FIRMNR",           9,  4, Show::Text,    kSp},
    {"LIEFER",          13,  4, Show::Dec32,   kSp},
    {"LIEFSNR",         17,  4, Show::Dec32,   kSp},
    {"LIEFHERK",        21,  4, Show::Text,    kSp},
    {"OBJTYP",          25,  4, Show::Text,    kSp},
    {"OBJEKTNR",        29, 15, Show::Text,    kSp},
    {"KONSVKZ",         44,  1, Show::Text,    kSp},
    {"FAELLIGK",        45,  8, Show::Text,    kSp},
    {"BUCHVORG",        53,  8, Show::Text,    kSp},
    {"MENGENEH",        61,  3, Show::Text,    kSp},
    {"LLMENGE",         64,  8, Show::Fixed64, kSp},
    {"LLMENGE_VZ",      72,  1, Show::Text,    kSp},
    {"PREISEH",         73,  2, Show::Text,    kSp},
    {"LLPREIS",         75,  8, Show::Fixed64, kSp},
    {"WAEHRUNG",        83,  3, Show::Text,    kSp},
    {"WLWERT",          86,  8, Show::Fixed64, kSp},
    {"WLWERT_VZ",       94,  1, Show::Text,    kSp},
    {"KURS",            95,  4, Show::Dec32,   kSp},
    {"SKTOSATZ",        99,  8, Show::Fixed64, kSp},
    {"SKTOFRIS",       107,  4, Show::Dec32,   kSp},
    {"LIEFIND",        111,  2, Show::Text,    kSp},
    {"LAGER",          113,  5, Show::Text,    kSp},
    {"ABLSTLAG",       118,  5, Show::Text,    kSp},
    {"UNTERN",         123,  6, Show::Text,    kSp},
    {"LBUCHDAT",       129,  8, Show::Text,    kSp},
    {"WERK",           137,  2, Show::Text,    kSp},
    {"PREISTYP",       139,  1, Show::Text,    kSp},
    {"SKTOSATZ_2",     140,  8, Show::Fixed64, kSp},
    {"BESTNR",         148,  4, Show::Dec32,   kSp},
    {"BESTTYP",        152,  4, Show::Text,    kSp},
    {"LFEHLCDE",       156,  4, Show::Text,    kSp},
    {"LFEHLDAT",       160,  8, Show::Text,    kSp},
    {"PREISDAT",       168,  8, Show::Text,    kSp},
    {"PREISKZ",        176,  1, Show::Text,    kSp},
    {"LANDSCHL",       177,  3, Show::Text,    kSp},
    {"WSTGRU",         180,  5, Show::Text,    kSp},
    {"VALUTDAT",       185,  8, Show::Text,    kSp},
    {"VERPEINH",       193,  4, Show::Dec32,   kSp},
    {"VERPTYP",        197,  8, Show::Text,    kSp},
    {"ZAHLBED",        205,  2, Show::Text,    kSp},
    {"LIEFBED",        207,  2, Show::Text,    kSp},
    {"VERPBED",        209,  2, Show::Text,    kSp},
    {"VERTRBKZ",       211,  1, Show::Text,    kSp},
    {"KONSVNR",        212, 15, Show::Text,    kSp},
    {"MRVSNR",         227, 15, Show::Text,    kSp},
    {"ZOLLKZ",         242,  1, Show::Text,    kSp},
    {"ZOLLDATA",       243, 20, Show::Text,    kSp},
    {"LLDATUM",        263,  8, Show::Text,    kSp},
    {"LIEFSART",       271,  8, Show::Text,    kSp},
    {"VERSANDA",       279,  4, Show::Text,    kSp},
    {"DIENSTL",        283,  9, Show::Text,    kSp},
    {"HUETTE",         292,  9, Show::Text,    kSp},
    {"SPEDITEU",       301,  9, Show::Text,    kSp},
    {"KONTIER",        310, 40, Show::Text,    kSp},
    {"BUCHPEKZ",       350,  1, Show::Text,    kSp},
    {"USTTYP",         351,  8, Show::Text,    kSp},
    {"BARCODE",        359, 16, Show::Text,    kSp},
    {"USTID",          375, 15, Show::Text,    kSp},
    {"UMLAUFKZ",       390,  1, Show::Text,    kSp},
    {"PRUFBNR",        391, 15, Show::Text,    kSp},
    {"PRUFBNRZ",       406,  1, Show::Text,    kSp},
    {"PRUFHERK",       407,  4, Show::Text,    kSp},
    {"PBDATUM",        411,  8, Show::Text,    kSp},
    {"LOGKOSKZ",       419,  1, Show::Text,    kSp},
    {"WERKVERW",       420,  3, Show::Text,    kSp},
    {"BELARTUK",       423,  3, Show::Text,    kSp},
    {"LFEHLTYP",       426,  1, Show::Text,    kSp},
    {"LFEHLREF",       427,  6, Show::Text,    kSp},
    {"BELDATA",        433, 20, Show::Text,    kSp},
    {"BELDATUM",       453,  8, Show::Text,    kSp},
    {"BELZEIT",        461,  8, Show::Text,    kSp},
    {"SATZNR",         469,  4, Show::Text,    kSp},
    // clang-format on
};
inline constexpr std::uint32_t kDeliveryPackedLength = 473;
static_assert(tilesExactly(kDeliveryPackedRows, kDeliveryPackedLength));
inline constexpr RecordLayout kDeliveryPacked{kDeliveryPackedRows, kDeliveryPackedLength};

// Delivery update record, naturally aligned (siphon). Fill bytes are Gap
// rows with an empty name; they are never printed or read.
inline constexpr FieldRow kDeliveryAlignedRows[] = {
    // clang-format off
    // name          offset width show          suffix
    {"FUNKTION",         0,  1, Show::Text,    kSp},
    {"SATZART",          1,  8, Show::Text,    kSp},
    {"FIRMNR",           9,  4, Show::Text,    kSp},
    {"",                13,  3, Show::Gap,     ""},
    {"LIEFER",          16,  4, Show::Dec32,   kSp},
    {"LIEFSNR",         20,  4, Show::Dec32,   kSp},
    {"LIEFHERK",        24,  4, Show::Text,    kSp},
    {"OBJTYP",          28,  4, Show::Text,    kSp},
    {"OBJEKTNR",        32, 15, Show::Text,    kSp},
    {"KONSVKZ",         47,  1, Show::Text,    kSp},
    {"FAELLIGK",        48,  8, Show::Text,    kSp},
    {"BUCHVORG",        56,  8, Show::Text,    kSp},
    {"MENGENEH",        64,  3, Show::Text,    kSp},
    {"",                67,  5, Show::Gap,     ""},
    {"LLMENGE",         72,  8, Show::Fixed64, kSp},
    {"LLMENGE_VZ",      80,  1, Show::Text,    kSp},
    {"PREISEH",         81,  2, Show::Text,    kSp},
    {"",                83,  5, Show::Gap,     ""},
    {"LLPREIS",         88,  8, Show::Fixed64, kSp},
    {"WAEHRUNG",        96,  3, Show::Text,    kSp},
    {"",                99,  5, Show::Gap,     ""},
    {"WLWERT",         104,  8, Show::Fixed64, kSp},
    {"WLWERT_VZ",      112,  1, Show::Text,    kSp},
    {"",               113,  3, Show::Gap,     ""},
    {"KURS",           116,  4, Show::Dec32,   kSp},
    {"SKTOSATZ",       120,  8, Show::Fixed64, kSp},
    {"SKTOFRIS",       128,  4, Show::Dec32,   kSp},
    {"LIEFIND",        132,  2, Show::Text,    kSp},
    {"LAGER",          134,  5, Show::Text,    kSp},
    {"ABLSTLAG",       139,  5, Show::Text,    kSp},
    {"UNTERN",         144,  6, Show::Text,    kSp},
    {"LBUCHDAT",       150,  8, Show::Text,    kSp},
    {"WERK",           158,  2, Show::Text,    kSp},
    {"PREISTYP",       160,  1, Show::Text,    kSp},
    {"",               161,  7, Show::Gap,     ""},
    {"SKTOSATZ_2",     168,  8, Show::Fixed64, kSp},
    {"BESTNR",         176,  4, Show::Dec32,   kSp},
    {"BESTTYP",        180,  4, Show::Text,    kSp},
    {"LFEHLCDE",       184,  4, Show::Text,    kSp},
    {"LFEHLDAT",       188,  8, Show::Text,    kSp},
    {"PREISDAT",       196,  8, Show::Text,    kSp},
    {"PREISKZ",        204,  1, Show::Text,    kSp},
    {"LANDSCHL",       205,  3, Show::Text,    kSp},
    {"WSTGRU",         208,  5, Show::Text,    kSp},
    {"VALUTDAT",       213,  8, Show::Text,    kSp},
    {"",               221,  3, Show::Gap,     ""},
    {"VERPEINH",       224,  4, Show::Dec32,   kSp},
    {"VERPTYP",        228,  8, Show::Text,    kSp},
    {"ZAHLBED",        236,  2, Show::Text,    kSp},
    {"LIEFBED",        238,  2, Show::Text,    kSp},
    {"VERPBED",        240,  2, Show::Text,    kSp},
    {"VERTRBKZ",       242,  1, Show::Text,    kSp},
    {"KONSVNR",        243, 15, Show::Text,    kSp},
    {"MRVSNR",         258, 15, Show::Text,    kSp},
    {"ZOLLKZ",         273,  1, Show::Text,    kSp},
    {"ZOLLDATA",       274, 20, Show::Text,    kSp},
    {"LLDATUM",        294,  8, Show::Text,    kSp},
    {"LIEFSART",       302,  8, Show::Text,    kSp},
    {"VERSANDA",       310,  4, Show::Text,    kSp},
    {"DIENSTL",        314,  9, Show::Text,    kSp},
    {"HUETTE",         323,  9, Show::Text,    kSp},
    {"SPEDITEU",       332,  9, Show::Text,    kSp},
    {"KONTIER",        341, 40, Show::Text,    kSp},
    {"BUCHPEKZ",       381,  1, Show::Text,    kSp},
    {"USTTYP",         382,  8, Show::Text,    kSp},
    {"BARCODE",        390, 16, Show::Text,    kSp},
    {"USTID",          406, 15, Show::Text,    kSp},
    {"UMLAUFKZ",       421,  1, Show::Text,    kSp},
    {"PRUFBNR",        422, 15, Show::Text,    kSp},
    {"PRUFBNRZ",       437,  1, Show::Text,    kSp},
    {"PRUFHERK",       438,  4, Show::Text,    kSp},
    {"PBDATUM",        442,  8, Show::Text,    kSp},
    {"LOGKOSKZ",       450,  1, Show::Text,    kSp},
    {"WERKVERW",       451,  3, Show::Text,    kSp},
    {"BELARTUK",       454,  3, Show::Text,    kSp},
    {"LFEHLTYP",       457,  1, Show::Text,    kSp},
    {"LFEHLREF",       458,  6, Show::Text,    kSp},
    {"BELDATA",        464, 20, Show::Text,    kSp},
    {"BELDATUM",       484,  8, Show::Text,    kSp},
    {"BELZEIT",        492,  8, Show::Text,    kSp},
    {"SATZNR",         500,  4, Show::Text,    kSp},
    // clang-format on
};
inline constexpr std::uint32_t kDeliveryAlignedLength = 504;
static_assert(tilesExactly(kDeliveryAlignedRows, kDeliveryAlignedLength));
inline constexpr RecordLayout kDeliveryAligned{kDeliveryAlignedRows, kDeliveryAlignedLength};

// Proves what the Gap rows are for: every number of the aligned layout
// starts on a multiple of its own size.
constexpr bool naturallyAligned(std::span<const FieldRow> rows) {
  for (const FieldRow& row : rows) {
    if (row.show == Show::Dec32 && row.offset % 4 != 0) return false;
    if (row.show == Show::Fixed64 && row.offset % 8 != 0) return false;
  }
  return true;
}
static_assert(naturallyAligned(kDeliveryAlignedRows));

// Proves that the two delivery layouts print the same fields, in the same
// order, with the same widths and forms; only the fill differs.
constexpr bool sameNames(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}
constexpr bool sameFields(std::span<const FieldRow> a, std::span<const FieldRow> b) {
  std::size_t i = 0, j = 0;
  for (;;) {
    while (i < a.size() && a[i].show == Show::Gap) ++i;
    while (j < b.size() && b[j].show == Show::Gap) ++j;
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    if (!sameNames(a[i].name, b[j].name) || a[i].width != b[j].width || a[i].show != b[j].show) return false;
    ++i, ++j;
  }
}
static_assert(sameFields(kDeliveryPackedRows, kDeliveryAlignedRows));

// The delivery update layout that `r` prints with.
const RecordLayout& deliveryLayoutOf(const Report& r);

}  // namespace cap::ims

namespace cap {

// The inventory records behind an MQIIH.
void printConfirm(const Report& r, ByteView record);
void printUpdateDelivery(const Report& r, ByteView record);

}  // namespace cap
