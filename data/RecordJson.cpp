/*
 * Converts the two saved records to JSON trees and back. The writers rely on ordered_json keeping
 * insertion order, so the order of the assignments is the order of the output. The readers are
 * strict: each value passes through a typed helper that checks its JSON type, and the first
 * problem throws with the member's path in the message. Members the JSON does not name keep the
 * record's defaults, and the names that were present are returned beside the record so that a
 * caller can write a file with just those.
 */
#include "data/RecordJson.h"

#include <charconv>
#include <limits>
#include <optional>

namespace memoria {
namespace {

using Json = nlohmann::ordered_json;

// Marked noreturn because the helpers below rely on it: after a failed check they go straight on
// to use the value, with no return in between.
[[noreturn]] void Bad(const std::string& what) { throw std::invalid_argument(what); }

std::int32_t Int32(const Json& j, const std::string& name) {
  if (!j.is_number_integer()) Bad(name + ": expected an integer");
  // The library holds parsed non-negative integers as unsigned and negative ones as signed, so
  // each form has its own range check. Reading a huge unsigned value as signed first would wrap:
  // 18446744073709551615 would turn into -1 and pass.
  if (j.is_number_unsigned()) {
    if (j.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
      Bad(name + ": out of the 32-bit range");
  } else {
    const auto v = j.get<std::int64_t>();
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
      Bad(name + ": out of the 32-bit range");
  }
  // Both branches have proved that the value fits in 32 bits, so neither conversion here can
  // change it.
  return static_cast<std::int32_t>(j.get<std::int64_t>());
}

bool Bool(const Json& j, const std::string& name) {
  if (!j.is_boolean()) Bad(name + ": expected true or false");
  return j.get<bool>();
}

// Whole numbers are accepted too, so a hand-written 1 reads as 1.0. The value is narrowed to
// float, the type of the member.
float Float(const Json& j, const std::string& name) {
  if (!j.is_number()) Bad(name + ": expected a number");
  return j.get<float>();
}

// Null gives an absent string, which stays distinct from an empty one.
std::optional<std::string> OptionalString(const Json& j, const std::string& name) {
  if (j.is_null()) return std::nullopt;
  if (!j.is_string()) Bad(name + ": expected a string or null");
  return j.get<std::string>();
}

// Null means no list and [] means an empty list. One item of another type rejects the whole list,
// so a partly read list is not returned.
std::optional<std::vector<std::string>> OptionalStrings(const Json& j, const std::string& name) {
  if (j.is_null()) return std::nullopt;
  if (!j.is_array()) Bad(name + ": expected a list of strings or null");
  std::vector<std::string> out;
  for (const Json& item : j) {
    if (!item.is_string()) Bad(name + ": expected a list of strings");
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::optional<std::vector<std::int32_t>> OptionalInts(const Json& j, const std::string& name) {
  if (j.is_null()) return std::nullopt;
  if (!j.is_array()) Bad(name + ": expected a list of integers or null");
  std::vector<std::int32_t> out;
  // Items share the list's name in error messages; the position of a bad one is not given.
  for (const Json& item : j) out.push_back(Int32(item, name));
  return out;
}

// These overloads mirror the Optional readers above: absent becomes null, while an empty string or
// list is written as itself, so the difference survives a round trip.
Json OrNull(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }
Json OrNull(const std::optional<std::vector<std::string>>& v) { return v ? Json(*v) : Json(nullptr); }
Json OrNull(const std::optional<std::vector<std::int32_t>>& v) { return v ? Json(*v) : Json(nullptr); }

Json NivelToJson(const DatosNiveles& n) {
  Json j;
  j["puntuacionMaxima"] = n.puntuacionMaxima;
  j["puntuacionUltima"] = n.puntuacionUltima;
  j["estrellas"] = n.estrellas;
  j["movimientos"] = n.movimientos;
  j["ultimaJugada"] = n.ultimaJugada.ToIso8601();
  j["cantJugadasHistoricas"] = n.cantJugadasHistoricas;
  return j;
}

// Fills a default level with the members found, so a partial object is accepted. Unlike at the top
// level, the names found are not reported back. `where` is the path so far, giving messages such
// as "datosNiveles.12.estrellas: expected an integer".
DatosNiveles NivelFromJson(const Json& j, const std::string& where) {
  if (!j.is_object()) Bad(where + ": expected an object");
  DatosNiveles n;
  for (const auto& [key, value] : j.items()) {
    const std::string name = where + "." + key;
    if (key == "puntuacionMaxima") n.puntuacionMaxima = Int32(value, name);
    else if (key == "puntuacionUltima") n.puntuacionUltima = Int32(value, name);
    else if (key == "estrellas") n.estrellas = Int32(value, name);
    else if (key == "movimientos") n.movimientos = Int32(value, name);
    else if (key == "cantJugadasHistoricas") n.cantJugadasHistoricas = Int32(value, name);
    else if (key == "ultimaJugada") {
      if (!value.is_string()) Bad(name + ": expected ISO-8601 text");
      const auto date = DateTime::ParseIso8601(value.get<std::string>());
      if (!date) Bad(name + ": not an ISO-8601 date and time");
      n.ultimaJugada = *date;
    } else {
      Bad("unknown member " + name);
    }
  }
  return n;
}

// JSON keys are text, so the code is parsed back from it. The whole key has to be consumed: "12x"
// stops at the x and is refused, as are a leading space or plus sign and a value beyond 32 bits. A
// minus sign is allowed.
std::int32_t LevelCode(const std::string& key) {
  std::int32_t code = 0;
  const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), code);
  if (ec != std::errc() || end != key.data() + key.size() || key.empty())
    Bad("datosNiveles: key \"" + key + "\" is not a 32-bit level code");
  return code;
}

void RequireObject(const Json& json) {
  if (!json.is_object()) Bad("expected a JSON object");
}

}  // namespace

nlohmann::ordered_json ToJson(const DatosAGuardar& d) {
  // Made an object explicitly so that a record without levels gives {}. A default Json would be
  // null, which the reader refuses for this member.
  Json niveles = Json::object();
  for (const auto& [code, nivel] : d.datosNiveles) niveles[std::to_string(code)] = NivelToJson(nivel);
  Json j;
  j["partidasHastaRate"] = d.partidasHastaRate;
  j["muestraRate"] = d.muestraRate;
  j["datosNiveles"] = std::move(niveles);
  j["LogrosDesbloqueados"] = OrNull(d.LogrosDesbloqueados);
  j["VERSION"] = d.VERSION;
  j["EventosEnviados"] = OrNull(d.EventosEnviados);
  j["dontUpdateVersion"] = d.dontUpdateVersion;
  j["dontUpdVerString"] = OrNull(d.dontUpdVerString);
  j["cantJugadasTot"] = d.cantJugadasTot;
  j["cantOnlineWin"] = d.cantOnlineWin;
  j["rewardIndex"] = d.rewardIndex;
  j["rewardCount"] = d.rewardCount;
  j["playerSkins"] = OrNull(d.playerSkins);
  return j;
}

nlohmann::ordered_json ToJson(const DatosConfig& c) {
  Json j;
  j["sonido"] = c.sonido;
  j["musica"] = c.musica;
  j["conectadoGoogle"] = c.conectadoGoogle;
  j["idioma"] = OrNull(c.idioma);
  j["primeraCorrida"] = c.primeraCorrida;
  return j;
}

FromJson<DatosAGuardar> DatosAGuardarFromJson(const nlohmann::ordered_json& json) {
  RequireObject(json);
  FromJson<DatosAGuardar> out;
  DatosAGuardar& d = out.record;
  for (const auto& [key, value] : json.items()) {
    if (key == "partidasHastaRate") d.partidasHastaRate = Int32(value, key);
    else if (key == "muestraRate") d.muestraRate = Bool(value, key);
    else if (key == "datosNiveles") {
      if (!value.is_object()) Bad("datosNiveles: expected an object keyed by level code");
      for (const auto& [code, nivel] : value.items())
        d.datosNiveles[LevelCode(code)] = NivelFromJson(nivel, "datosNiveles." + code);
    } else if (key == "LogrosDesbloqueados") d.LogrosDesbloqueados = OptionalStrings(value, key);
    else if (key == "VERSION") d.VERSION = Int32(value, key);
    else if (key == "EventosEnviados") d.EventosEnviados = OptionalStrings(value, key);
    else if (key == "dontUpdateVersion") d.dontUpdateVersion = Float(value, key);
    else if (key == "dontUpdVerString") d.dontUpdVerString = OptionalString(value, key);
    else if (key == "cantJugadasTot") d.cantJugadasTot = Int32(value, key);
    else if (key == "cantOnlineWin") d.cantOnlineWin = Int32(value, key);
    else if (key == "rewardIndex") d.rewardIndex = Int32(value, key);
    else if (key == "rewardCount") d.rewardCount = Int32(value, key);
    else if (key == "playerSkins") d.playerSkins = OptionalInts(value, key);
    else Bad("unknown member " + key);
    out.members.push_back(key);
  }
  return out;
}

FromJson<DatosConfig> DatosConfigFromJson(const nlohmann::ordered_json& json) {
  RequireObject(json);
  FromJson<DatosConfig> out;
  DatosConfig& c = out.record;
  for (const auto& [key, value] : json.items()) {
    if (key == "sonido") c.sonido = Bool(value, key);
    else if (key == "musica") c.musica = Bool(value, key);
    else if (key == "conectadoGoogle") c.conectadoGoogle = Bool(value, key);
    else if (key == "idioma") c.idioma = OptionalString(value, key);
    else if (key == "primeraCorrida") c.primeraCorrida = Bool(value, key);
    else Bad("unknown member " + key);
    // As for the game data, this lists what the JSON named, so a member set to its default value
    // can be told from one left out.
    out.members.push_back(key);
  }
  return out;
}

}  // namespace memoria
