/*
 * Builds a table of damaged byte streams, each paired with a piece of the error text it should
 * produce, for use as the parameter list of a gtest suite. Some entries are cut or altered copies
 * of a correctly encoded record; the others are put together record by record with StreamBytes, so
 * that one count, id or type code is wrong and the rest is plausible. The test that takes an entry
 * decodes its bytes and searches the error for the fragment, so rewording an error message can
 * break entries here.
 */
#pragma once
// Damaged and hostile inputs, shared by the decoder tests and the file tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StreamBytes.h"
#include "data/RecordCodec.h"
#include "SampleRecords.h"

namespace memoria::testing {

// The name ends up in the gtest test name, so it has to be unique in the table and made of
// letters, digits and underscores only.
struct HostileStream {
  std::string name;
  std::string bytes;
  std::string why;  // a fragment of the reason the decoder or the mapping gives
};

inline std::string HostileStreamName(const ::testing::TestParamInfo<HostileStream>& info) { return info.param.name; }

inline constexpr char kLib[] = "Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

// A DatosAGuardar class record (id 1, library 2) with one member of the given type code and info.
inline StreamBytes RootWithOneMember(std::string_view member, std::uint8_t binaryType) {
  // The stream is left unfinished after the type code. The caller appends the type's extra info if
  // it has any, then library id 2, the member's value and End(). For VERSION with code 0 that is
  // U8(9), I32(2), U64(7); code 2 takes no extra info, so I32(2) follows directly.
  StreamBytes s;
  s.Header().Library(2, kLib).U8(5).I32(1).Str("DatosAGuardar").I32(1).Str(member).U8(binaryType);
  return s;
}

inline std::vector<HostileStream> HostileStreams() {
  std::vector<HostileStream> cases;
  const std::string good = EncodeDatosAGuardar(ReferenceDatos());

  cases.push_back({"empty", "", "end of data"});
  cases.push_back({"half", good.substr(0, good.size() / 2), "end of data"});
  // The last byte is the 0x0b end record, so every object is complete here and only the terminator
  // is lacking.
  cases.push_back({"no_message_end", good.substr(0, good.size() - 1), "end of data"});
  {
    std::string wrong = good;
    wrong[0] = 0x05;
    cases.push_back({"wrong_header", wrong, "not a serialization stream"});
  }
  cases.push_back({"text_file", "{\"VERSION\": 7}\n", "not a serialization stream"});
  // Header() is not used because the major version has to differ: the fields are root id 1, header
  // id -1, then version 2.0 where a good stream has 1.0.
  cases.push_back({"wrong_version", StreamBytes().U8(0).I32(1).I32(-1).I32(2).I32(0).End().Bytes(), "version"});
  // VERSION stored as an Int64.
  cases.push_back({"member_of_wrong_type",
                   RootWithOneMember("VERSION", 0).U8(9).I32(2).U64(7).End().Bytes(), "VERSION has the wrong type"});
  // A string where the list should be.
  cases.push_back({"list_is_a_string",
                   RootWithOneMember("LogrosDesbloqueados", 2).I32(2).U8(6).I32(3).Str("x").End().Bytes(),
                   "not an object"});
  // Lengths are stored seven bits per byte, low bits first. Four 0xff bytes give 28 one bits and
  // 0x07 adds three more, making 0x7fffffff: a valid Int32, so the refusal has to come from the
  // missing data.
  cases.push_back({"string_length_oversized",
                   StreamBytes().Header().U8(6).I32(1).U8(0xff).U8(0xff).U8(0xff).U8(0xff).U8(0x07).End().Bytes(),
                   "end of data"});
  // With 0x7f as fifth byte the value needs 35 bits, so the length itself is refused before any
  // data is looked for.
  cases.push_back({"string_length_overflows",
                   StreamBytes().Header().U8(6).I32(1).U8(0xff).U8(0xff).U8(0xff).U8(0xff).U8(0x7f).End().Bytes(),
                   "string length out of range"});
  cases.push_back({"member_count_oversized",
                   StreamBytes().Header().Library(2, kLib).U8(5).I32(1).Str("DatosAGuardar").I32(0x7fffffff).End().Bytes(),
                   "bad member count"});
  // The array claims 2147483647 Int32 elements, about 8 GB, but carries one. The size must be
  // compared with the bytes left before memory is reserved.
  cases.push_back({"primitive_array_oversized",
                   StreamBytes().Header().U8(15).I32(1).I32(0x7fffffff).U8(8).I32(0).End().Bytes(),
                   "array runs past the end"});
  // A run of nulls fills the whole array from a few bytes, so no data is missing and a check
  // against the remaining input cannot catch it. Only the limit on the number of values does.
  cases.push_back({"nulls_array_oversized",
                   StreamBytes().Header().U8(16).I32(1).I32(0x7fffffff).U8(14).I32(0x7fffffff).End().Bytes(),
                   "too many values"});
  cases.push_back({"rectangular_array_oversized",
                   [] {
                     StreamBytes s;
                     s.Header().U8(7).I32(1).U8(2).I32(4);
                     // Four dimensions of 65536 multiply to 2^64, which wraps to 0 in 64-bit
                     // arithmetic. The limit therefore has to be applied while multiplying, not to
                     // the finished product.
                     for (int i = 0; i < 4; ++i) s.I32(1 << 16);
                     return s.U8(2).U8(14).I32(0x7fffffff).End().Bytes();
                   }(),
                   "too many values"});
  // The array has three slots and the run claims four nulls.
  cases.push_back({"null_run_past_the_array",
                   StreamBytes().Header().U8(16).I32(1).I32(3).U8(13).U8(4).End().Bytes(), "bad run of nulls"});
  cases.push_back({"deep_nesting",
                   [] {
                     StreamBytes s;
                     s.Header();
                     // Each one-element array is the element of the one before it, at nine bytes a
                     // level, so a small input reaches a depth of 10000. The null after the loop
                     // fills the innermost array.
                     for (int i = 1; i <= 10000; ++i) s.U8(16).I32(i).I32(1);  // object[] holding object[] ...
                     return s.U8(10).End().Bytes();
                   }(),
                   "nesting too deep"});
  cases.push_back({"dangling_reference",
                   RootWithOneMember("LogrosDesbloqueados", 2).I32(2).U8(9).I32(77).End().Bytes(),
                   "not in the stream"});
  cases.push_back({"duplicate_id",
                   StreamBytes().Header().U8(6).I32(1).Str("a").U8(6).I32(1).Str("b").End().Bytes(), "used twice"});
  cases.push_back({"unknown_metadata_id", StreamBytes().Header().U8(1).I32(1).I32(5).End().Bytes(), "not seen before"});
  cases.push_back({"unknown_library",
                   StreamBytes().Header().U8(5).I32(1).Str("DatosAGuardar").I32(0).I32(9).End().Bytes(), "unknown library"});
  cases.push_back({"method_call_record", StreamBytes().Header().U8(21).End().Bytes(), "unexpected record type"});
  // The header names object 4 as root, while the only object present has id 1.
  cases.push_back({"root_missing", StreamBytes().Header(4).U8(6).I32(1).Str("a").End().Bytes(), "root object is missing"});
  // The list's _items is the list itself.
  cases.push_back({"cycle_list_items_is_itself",
                   RootWithOneMember("LogrosDesbloqueados", 2)
                       .I32(2)
                       .U8(9).I32(3)
                       .U8(4).I32(3).Str("System.Collections.Generic.List`1[[System.String]]").I32(2).Str("_items").Str("_size")
                       .U8(2).U8(0).U8(8)
                       .U8(9).I32(3).I32(0)
                       .End()
                       .Bytes(),
                   "not an array"});
  // A level entry whose value is the root record again.
  cases.push_back({"cycle_level_is_the_root",
                   RootWithOneMember("datosNiveles", 2)
                       .I32(2)
                       .U8(9).I32(3)
                       .U8(4).I32(3).Str("Dictionary").I32(1).Str("KeyValuePairs").U8(2).U8(9).I32(4)
                       .U8(16).I32(4).I32(1)
                       .U8(4).I32(-5).Str("KeyValuePair").I32(2).Str("key").Str("value").U8(0).U8(2).U8(8)
                       .I32(1).U8(9).I32(1)
                       .End()
                       .Bytes(),
                   "not DatosNiveles"});
  // This stream is well formed and decodes; the refusal comes from mapping its root to a game
  // record.
  cases.push_back({"settings_not_game_data", EncodeDatosConfig(DatosConfig{}), "another kind of record"});
  return cases;
}

}  // namespace memoria::testing
