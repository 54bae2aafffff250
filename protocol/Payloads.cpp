/*
 * Converts the board and move payloads to JSON text and back. ordered_json keeps members in the
 * order they were assigned, so the assignment order in the two Encode functions is the order in
 * the text. Both decoders ignore unknown members, and one member of the wrong type makes them
 * return nullopt instead of a half-filled struct.
 */
#include "protocol/Payloads.h"

#include <limits>

#include <nlohmann/json.hpp>

namespace memoria::protocol {

using nlohmann::ordered_json;

namespace {

// A 32-bit member, 0 when missing; false when present with another type or out of range.
bool Int32Member(const ordered_json& j, const char* name, std::int32_t& out) {
  // A member present as null is not missing: it is refused instead of read as 0.
  auto it = j.find(name);
  if (it == j.end()) {
    out = 0;
    return true;
  }
  if (!it->is_number_integer()) return false;
  const auto v = it->get<std::int64_t>();
  // Compared at 64 bits, before the narrowing: 2147483648 is refused, where the cast would turn it
  // into -2147483648.
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return false;
  out = std::int32_t(v);
  return true;
}

}  // namespace

// With F 2, C 1, T 5 and 5, and Tem c_frutas the text is {"F":2,"C":1,"T":[5,5],"Tem":"c_frutas"}.
std::string Encode(const datDatosJuego& board) {
  ordered_json j = ordered_json::object();
  j["F"] = board.F;
  j["C"] = board.C;
  j["T"] = board.T;
  j["Tem"] = board.Tem;
  return j.dump();
}

std::string Encode(const datJugada& move) {
  ordered_json j = ordered_json::object();
  j["Jugador"] = move.Jugador;
  j["F1"] = move.F1;
  j["C1"] = move.C1;
  j["F2"] = move.F2;
  j["C2"] = move.C2;
  j["Par"] = move.Par;
  return j.dump();
}

std::optional<datDatosJuego> DecodeDatosJuego(std::string_view text) {
  ordered_json j = ordered_json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  datDatosJuego board;
  if (!Int32Member(j, "F", board.F) || !Int32Member(j, "C", board.C)) return std::nullopt;
  if (auto it = j.find("T"); it != j.end()) {
    // The entry count is bounded before the loop copies anything: 4096 entries pass, 4097 do not.
    if (!it->is_array() || it->size() > 4096) return std::nullopt;
    for (const auto& code : *it) {
      if (!code.is_number_integer()) return std::nullopt;
      const auto v = code.get<std::int64_t>();
      if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
      board.T.push_back(std::int32_t(v));
    }
  }
  if (auto it = j.find("Tem"); it != j.end()) {
    if (!it->is_string()) return std::nullopt;
    board.Tem = it->get<std::string>();
  }
  return board;
}

std::optional<datJugada> DecodeJugada(std::string_view text) {
  ordered_json j = ordered_json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  datJugada move;
  if (!Int32Member(j, "Jugador", move.Jugador) || !Int32Member(j, "F1", move.F1) || !Int32Member(j, "C1", move.C1) ||
      !Int32Member(j, "F2", move.F2) || !Int32Member(j, "C2", move.C2) || !Int32Member(j, "Par", move.Par))
    return std::nullopt;
  return move;
}

}  // namespace memoria::protocol
