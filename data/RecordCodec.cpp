/*
 * Converts the two saved records to and from the object graph of .NET's binary serialization
 * format. Writing goes from a struct to a Document, with child objects added first and the root
 * class last, and then to bytes through nrbf::Encode. Reading goes through nrbf::Decode, checks
 * the class name of the root, and takes the members by name, so the code here does not depend on
 * their order. The helpers report a mismatch by throwing ShapeError, which Guarded turns into an
 * error text next to an empty record.
 */
#include "data/RecordCodec.h"

#include <algorithm>
#include <memory>

#include "data/nrbf/Decoder.h"
#include "data/nrbf/DotNetCollections.h"
#include "data/nrbf/Encoder.h"

namespace memoria {
namespace {

using nrbf::BinaryType;
using nrbf::Document;
using nrbf::MemberType;
using nrbf::Object;
using nrbf::PrimitiveType;
using nrbf::Ref;
using nrbf::Value;
using nrbf::dotnet::ShapeError;

constexpr std::string_view kDatosAGuardar = "DatosAGuardar";
constexpr std::string_view kDatosNiveles = "DatosNiveles";
constexpr std::string_view kDatosConfig = "DatosConfig";

// Keeps name, declared type and value of a field together, so that dropping one in AddRoot cannot
// put the three lists out of step.
struct Member {
  std::string name;
  MemberType type;
  Value value;
};

// Adds the root class record with the chosen members, in their canonical order.
void AddRoot(Document& doc, std::string_view className, std::vector<Member> members,
             const std::optional<std::vector<std::string>>& only) {
  // memberNames, memberTypes and values run in parallel, so the skip must come before all three
  // pushes. Output order is that of members, whatever the order in only; without only all members
  // are written, and a name in it that matches none is ignored.
  auto layout = std::make_shared<nrbf::ClassLayout>();
  layout->name = className;
  layout->library = kRecordLibrary;
  layout->memberTypes.emplace();
  Object root;
  for (Member& m : members) {
    if (only && std::find(only->begin(), only->end(), m.name) == only->end()) continue;
    layout->memberNames.push_back(std::move(m.name));
    layout->memberTypes->push_back(std::move(m.type));
    root.values.push_back(std::move(m.value));
  }
  root.layout = std::move(layout);
  doc.rootId = doc.Add(std::move(root));
}

std::shared_ptr<const nrbf::ClassLayout> NivelesLayout() {
  auto layout = std::make_shared<nrbf::ClassLayout>();
  layout->name = kDatosNiveles;
  layout->library = kRecordLibrary;
  layout->memberNames = {"puntuacionMaxima", "puntuacionUltima", "estrellas", "movimientos", "ultimaJugada",
                         "cantJugadasHistoricas"};
  const auto i32 = MemberType::Primitive(PrimitiveType::Int32);
  layout->memberTypes = {i32, i32, i32, i32, MemberType::Primitive(PrimitiveType::DateTime), i32};
  return layout;
}

// An absent string becomes Null and an empty one a real string object, so the document keeps the
// two apart.
Value OptionalString(Document& doc, const std::optional<std::string>& s) {
  return s ? Value{Ref{doc.AddString(*s)}} : Value{nrbf::Null{}};
}

Value OptionalList(Document& doc, const std::optional<std::vector<std::string>>& list, std::optional<std::int32_t>& empty) {
  return list ? Value{Ref{nrbf::dotnet::AddStringList(doc, *list, empty)}} : Value{nrbf::Null{}};
}

// --- reading -----------------------------------------------------------------------------

bool NameIs(std::string_view full, std::string_view name) {
  // Accepts the bare name or one qualified by a namespace or an enclosing class: for DatosConfig,
  // "Game.DatosConfig" and "Outer+DatosConfig" match, "MisDatosConfig" does not. The size test
  // keeps the index of the preceding character from wrapping below zero.
  if (full == name) return true;
  if (full.size() <= name.size() || !full.ends_with(name)) return false;
  const char before = full[full.size() - name.size() - 1];
  return before == '.' || before == '+';
}

template <class T>
T Primitive(const Object& object, std::string_view name) {
  // A missing member yields zero or false, so a file written without a newer field still loads. A
  // present one must hold exactly T; nothing is converted, and another type throws.
  const Value* v = object.Member(name);
  if (!v) return T{};
  if (const T* value = std::get_if<T>(v)) return *value;
  throw ShapeError(std::string(name) + " has the wrong type");
}

// The object a member refers to; nullptr when the member is absent or null.
const Object* Referenced(const Document& doc, const Object& object, std::string_view name) {
  const Value* v = object.Member(name);
  if (!v || std::holds_alternative<nrbf::Null>(*v)) return nullptr;
  // A member that is present but does not lead to an object is an error, not an absence.
  const Object* target = doc.Deref(*v);
  if (!target) throw ShapeError(std::string(name) + " has the wrong type");
  return target;
}

std::optional<std::string> StringMember(const Document& doc, const Object& object, std::string_view name) {
  const Object* s = Referenced(doc, object, name);
  if (!s) return std::nullopt;
  if (s->kind != nrbf::ObjectKind::String) throw ShapeError(std::string(name) + " is not a string");
  return s->text;
}

std::optional<std::vector<std::string>> ListMember(const Document& doc, const Object& object, std::string_view name) {
  const Object* list = Referenced(doc, object, name);
  if (!list) return std::nullopt;
  return nrbf::dotnet::ReadStringList(doc, *list);
}

// One bad entry throws, and since nothing catches it before Guarded, the whole record is refused
// instead of loading without that level.
DatosNiveles NivelFrom(const Object& object) {
  if (!object.layout || !NameIs(object.layout->name, kDatosNiveles)) throw ShapeError("a level entry is not DatosNiveles");
  DatosNiveles nivel;
  nivel.puntuacionMaxima = Primitive<std::int32_t>(object, "puntuacionMaxima");
  nivel.puntuacionUltima = Primitive<std::int32_t>(object, "puntuacionUltima");
  nivel.estrellas = Primitive<std::int32_t>(object, "estrellas");
  nivel.movimientos = Primitive<std::int32_t>(object, "movimientos");
  const auto date = DateTime::FromBits(Primitive<nrbf::DateTimeBits>(object, "ultimaJugada").raw);
  if (!date) throw ShapeError("ultimaJugada is out of range");
  nivel.ultimaJugada = *date;
  nivel.cantJugadasHistoricas = Primitive<std::int32_t>(object, "cantJugadasHistoricas");
  return nivel;
}

// RecordKindOf returns an empty optional for an unknown root, which compares unequal to kind, so
// this refuses it too.
const Object& RootOfKind(const Document& doc, RecordKind kind) {
  const Object* root = doc.Root();
  if (!root || RecordKindOf(doc) != kind) throw ShapeError("the file holds another kind of record");
  return *root;
}

template <class Record, class Fn>
Decoded<Record> Guarded(Fn&& read) {
  // Only ShapeError is caught; other exceptions go through to the caller. The record is assigned
  // after read finishes, so a failure midway leaves no half-filled one.
  Decoded<Record> out;
  try {
    out.record = read();
  } catch (const ShapeError& e) {
    out.error = e.what();
  }
  return out;
}

}  // namespace

const std::vector<std::string>& DatosAGuardarMembers() {
  static const std::vector<std::string> names = {
      "partidasHastaRate", "muestraRate",      "datosNiveles",  "LogrosDesbloqueados", "VERSION",
      "EventosEnviados",   "dontUpdateVersion", "dontUpdVerString", "cantJugadasTot",   "cantOnlineWin",
      "rewardIndex",       "rewardCount",      "playerSkins"};
  return names;
}

const std::vector<std::string>& DatosConfigMembers() {
  static const std::vector<std::string> names = {"sonido", "musica", "conectadoGoogle", "idioma", "primeraCorrida"};
  return names;
}

// Children come before the root because its members refer to them by the id that Add returns.
// Passing a subset in members limits the root to those fields.
Document ToDocument(const DatosAGuardar& datos, const std::optional<std::vector<std::string>>& members) {
  Document doc;
  const auto layout = NivelesLayout();
  std::vector<std::pair<std::int32_t, std::int32_t>> entries;
  for (const auto& [code, nivel] : datos.datosNiveles) {
    Object object;
    object.layout = layout;
    object.values = {nivel.puntuacionMaxima, nivel.puntuacionUltima, nivel.estrellas, nivel.movimientos,
                     nrbf::DateTimeBits{nivel.ultimaJugada.ToBits()}, nivel.cantJugadasHistoricas};
    entries.emplace_back(code, doc.Add(std::move(object)));
  }
  const std::int32_t dictionary =
      nrbf::dotnet::AddInt32KeyDictionary(doc, kDatosNiveles, kRecordLibrary, std::move(entries));
  // Handed to both list calls, so what the first stores in it is available to the second.
  std::optional<std::int32_t> sharedEmpty;
  const Value logros = OptionalList(doc, datos.LogrosDesbloqueados, sharedEmpty);
  const Value eventos = OptionalList(doc, datos.EventosEnviados, sharedEmpty);
  const Value skins =
      datos.playerSkins ? Value{Ref{nrbf::dotnet::AddInt32Array(doc, *datos.playerSkins)}} : Value{nrbf::Null{}};

  const auto i32 = MemberType::Primitive(PrimitiveType::Int32);
  const auto list = MemberType::SystemClass(nrbf::dotnet::ListOfStringName());
  std::vector<Member> all = {
      {"partidasHastaRate", i32, datos.partidasHastaRate},
      {"muestraRate", MemberType::Primitive(PrimitiveType::Boolean), datos.muestraRate},
      {"datosNiveles", MemberType::SystemClass(nrbf::dotnet::DictionaryName(kDatosNiveles, kRecordLibrary)),
       Ref{dictionary}},
      {"LogrosDesbloqueados", list, logros},
      {"VERSION", i32, datos.VERSION},
      {"EventosEnviados", list, eventos},
      {"dontUpdateVersion", MemberType::Primitive(PrimitiveType::Single), datos.dontUpdateVersion},
      {"dontUpdVerString", MemberType::Of(BinaryType::String), OptionalString(doc, datos.dontUpdVerString)},
      {"cantJugadasTot", i32, datos.cantJugadasTot},
      {"cantOnlineWin", i32, datos.cantOnlineWin},
      {"rewardIndex", i32, datos.rewardIndex},
      {"rewardCount", i32, datos.rewardCount},
      {"playerSkins", MemberType::PrimitiveArray(PrimitiveType::Int32), skins},
  };
  AddRoot(doc, kDatosAGuardar, std::move(all), members);
  return doc;
}

// idioma is the one member that may need an object of its own; the flags are stored as plain
// values in the root.
Document ToDocument(const DatosConfig& config, const std::optional<std::vector<std::string>>& members) {
  Document doc;
  const auto boolean = MemberType::Primitive(PrimitiveType::Boolean);
  std::vector<Member> all = {
      {"sonido", boolean, config.sonido},
      {"musica", boolean, config.musica},
      {"conectadoGoogle", boolean, config.conectadoGoogle},
      {"idioma", MemberType::Of(BinaryType::String), OptionalString(doc, config.idioma)},
      {"primeraCorrida", boolean, config.primeraCorrida},
  };
  AddRoot(doc, kDatosConfig, std::move(all), members);
  return doc;
}

std::string EncodeDatosAGuardar(const DatosAGuardar& datos, const std::optional<std::vector<std::string>>& members) {
  return nrbf::Encode(ToDocument(datos, members));
}

std::string EncodeDatosConfig(const DatosConfig& config, const std::optional<std::vector<std::string>>& members) {
  return nrbf::Encode(ToDocument(config, members));
}

// Only the root's class name decides. Its members and library are not examined, so a match says
// nothing about whether the fields are readable.
std::optional<RecordKind> RecordKindOf(const Document& doc) {
  const Object* root = doc.Root();
  if (!root || root->kind != nrbf::ObjectKind::Class || !root->layout) return std::nullopt;
  if (NameIs(root->layout->name, kDatosAGuardar)) return RecordKind::DatosAGuardar;
  if (NameIs(root->layout->name, kDatosConfig)) return RecordKind::DatosConfig;
  return std::nullopt;
}

Decoded<DatosAGuardar> DatosAGuardarFromDocument(const Document& doc) {
  return Guarded<DatosAGuardar>([&] {
    const Object& root = RootOfKind(doc, RecordKind::DatosAGuardar);
    DatosAGuardar datos;
    datos.partidasHastaRate = Primitive<std::int32_t>(root, "partidasHastaRate");
    datos.muestraRate = Primitive<bool>(root, "muestraRate");
    // Drops entries a default DatosAGuardar may bring, so the result holds just what the file
    // lists; for playerSkins below, reset does the same. If a level code appeared twice, emplace
    // would keep the first.
    datos.datosNiveles.clear();
    if (const Object* dictionary = Referenced(doc, root, "datosNiveles"))
      for (const auto& [code, nivel] : nrbf::dotnet::ReadInt32KeyDictionary(doc, *dictionary))
        datos.datosNiveles.emplace(code, NivelFrom(*nivel));
    datos.LogrosDesbloqueados = ListMember(doc, root, "LogrosDesbloqueados");
    datos.VERSION = Primitive<std::int32_t>(root, "VERSION");
    datos.EventosEnviados = ListMember(doc, root, "EventosEnviados");
    datos.dontUpdateVersion = Primitive<float>(root, "dontUpdateVersion");
    datos.dontUpdVerString = StringMember(doc, root, "dontUpdVerString");
    datos.cantJugadasTot = Primitive<std::int32_t>(root, "cantJugadasTot");
    datos.cantOnlineWin = Primitive<std::int32_t>(root, "cantOnlineWin");
    datos.rewardIndex = Primitive<std::int32_t>(root, "rewardIndex");
    datos.rewardCount = Primitive<std::int32_t>(root, "rewardCount");
    datos.playerSkins.reset();
    if (const Object* skins = Referenced(doc, root, "playerSkins"))
      datos.playerSkins = nrbf::dotnet::ReadInt32Array(*skins);
    return datos;
  });
}

// Flags are assigned even when the file lacks them, so a missing one loads as false whatever
// default DatosConfig declares.
Decoded<DatosConfig> DatosConfigFromDocument(const Document& doc) {
  return Guarded<DatosConfig>([&] {
    const Object& root = RootOfKind(doc, RecordKind::DatosConfig);
    DatosConfig config;
    config.sonido = Primitive<bool>(root, "sonido");
    config.musica = Primitive<bool>(root, "musica");
    config.conectadoGoogle = Primitive<bool>(root, "conectadoGoogle");
    config.idioma = StringMember(doc, root, "idioma");
    config.primeraCorrida = Primitive<bool>(root, "primeraCorrida");
    return config;
  });
}

// Two kinds of failure share the result type: bytes that nrbf::Decode cannot parse return its
// error here, and a readable document with the wrong shape gets its text from Guarded.
Decoded<DatosAGuardar> DecodeDatosAGuardar(std::string_view bytes) {
  auto decoded = nrbf::Decode(bytes);
  if (!decoded) return {std::nullopt, decoded.error};
  return DatosAGuardarFromDocument(*decoded.document);
}

Decoded<DatosConfig> DecodeDatosConfig(std::string_view bytes) {
  auto decoded = nrbf::Decode(bytes);
  if (!decoded) return {std::nullopt, decoded.error};
  return DatosConfigFromDocument(*decoded.document);
}

}  // namespace memoria
