/*
 * Turns a folder of pictures into a deck on disk and keeps the catalog that says which decks
 * exist. Import runs each file through Prepare, names the deck after the hash of its finished
 * faces, writes the faces to a side folder, moves that into place and only then adds the catalog
 * entry. The catalog is the one source of truth: it is read afresh by each operation that needs
 * it, nothing is cached in memory, and a folder it does not name counts as rubbish for Tidy.
 * Readers get file paths only after VerifiedFiles has matched the contents with the catalog.
 */
#include "mydecks/OwnDecks.h"

#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/AtomicFile.h"
#include "platform/services/DeckCache.h"

namespace memoria::mydecks {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kCatalog = "catalog.json";
constexpr const char* kKeyPrefix = "mio_";
constexpr const char* kPartial = ".partial-";

// The kept catalog: the downloadable decks' format, with each deck's name.
struct Entry {
  std::string name;
  DeckCache::Deck deck;
};

std::map<std::string, Entry> ReadCatalog(const fs::path& folder) {
  std::map<std::string, Entry> entries;
  const auto text = ReadWholeFile(folder / kCatalog);
  if (!text) return entries;
  const auto decks = DeckCache::ParseCatalog(*text);
  if (!decks) return entries;
  // The shared parser gives no names, so the text is parsed a second time for them. This runs only
  // after ParseCatalog has accepted the text, and with exceptions turned off.
  const json doc = json::parse(*text, nullptr, false);
  std::map<std::string, std::string> names;
  for (const auto& d : doc["decks"])
    if (d.is_object() && d.contains("key") && d["key"].is_string() && d.contains("name") && d["name"].is_string())
      names[d["key"].get<std::string>()] = d["name"].get<std::string>();
  for (const auto& [key, deck] : *decks) {
    // Only own keys, each in its own folder: an edited catalog cannot point elsewhere.
    if (!IsOwnDeckKey(key) || deck.folder != key) continue;
    // A deck without a name entry gets an empty string here, which CleanDeckName refuses, so the
    // deck is kept and shown under its key.
    const auto name = CleanDeckName(names[key]);
    entries[key] = Entry{name ? *name : key, deck};
  }
  return entries;
}

std::string WriteCatalog(const fs::path& folder, const std::map<std::string, Entry>& entries) {
  // The ordered JSON type keeps fields as inserted, and the map gives decks in key order, so equal
  // entries produce equal text. The result is empty on success, as the callers test.
  nlohmann::ordered_json decks = nlohmann::ordered_json::array();
  for (const auto& [key, e] : entries) {
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    std::int64_t total = 0;
    for (const auto& f : e.deck.files) {
      files.push_back(nlohmann::ordered_json{{"name", f.name}, {"size", f.size}, {"sha256", f.sha256}});
      total += f.size;
    }
    decks.push_back(nlohmann::ordered_json{{"key", key}, {"name", e.name}, {"folder", e.deck.folder}, {"size", total}, {"sha256", e.deck.sha256},
                     {"files", std::move(files)}});
  }
  const nlohmann::ordered_json doc = {{"format", 1}, {"decks", std::move(decks)}};
  return WriteFileAtomically(folder / kCatalog, doc.dump(2) + "\n");
}

// The hash over a deck's list, as the published catalog makes it.
std::string ListHash(const std::vector<DeckCache::File>& files) {
  std::string listing;
  for (const auto& f : files) listing += f.name + " " + f.sha256 + "\n";
  return Sha256Hex(listing);
}

// Decodes one UTF-8 sequence at `at`; -1 when it is not valid UTF-8.
int Utf8Length(const std::string& s, std::size_t at) {
  // Returns the length in bytes, not the character; `at` must be inside the string. The lead
  // byte's top bits give the length and each following byte must start with bits 10: for C3 B1, C3
  // >> 5 is 6, so n is 2, and B1 >> 6 is 2, so it passes.
  const auto c = static_cast<unsigned char>(s[at]);
  int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : -1;
  if (n < 0 || at + static_cast<std::size_t>(n) > s.size()) return -1;
  for (int i = 1; i < n; ++i)
    if ((static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]) >> 6) != 2) return -1;
  if (n == 2 && c < 0xC2) return -1;  // overlong
  return n;
}

}  // namespace

int ImportResult::accepted() const {
  return static_cast<int>(std::count_if(pictures.begin(), pictures.end(), [](const PictureCheck& p) { return p.verdict == Verdict::Accepted; }));
}

// The key doubles as a folder name under the store, so the prefix alone is not enough: it must
// also pass the plain-key test.
bool IsOwnDeckKey(const std::string& key) { return key.rfind(kKeyPrefix, 0) == 0 && IsPlainContentKey(key); }

std::optional<std::string> CleanDeckName(const std::string& name) {
  const auto first = name.find_first_not_of(" \t");
  if (first == std::string::npos) return std::nullopt;
  const std::string trimmed = name.substr(first, name.find_last_not_of(" \t") - first + 1);
  // Characters are counted, not bytes: 32 two-byte letters take 64 bytes and pass, while a 33rd
  // character refuses the whole name instead of cutting it.
  int characters = 0;
  for (std::size_t at = 0; at < trimmed.size();) {
    const int n = Utf8Length(trimmed, at);
    if (n < 0) return std::nullopt;
    const auto c = static_cast<unsigned char>(trimmed[at]);
    if (n == 1 && (c < 0x20 || c == 0x7F)) return std::nullopt;
    at += static_cast<std::size_t>(n);
    if (++characters > kMaxNameLength) return std::nullopt;
  }
  return trimmed;
}

// Checks run from cheap to costly: file type, size, header, byte hash, and only then decoding.
// Every file looked at gets exactly one entry in the result; `faces`, when given, receives the
// PNGs of the accepted ones in the same order.
std::vector<PictureCheck> OwnDeckStore::Prepare(const fs::path& dir, IImageCodec& codec, std::vector<std::string>* faces) const {
  std::vector<PictureCheck> checks;
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().front() == '.') continue;  // hidden files are not the player's pictures
    entries.push_back(*it);
  }
  // Directory order is unspecified, so sorting by name makes the outcome repeatable: it decides
  // which files survive the cut below, which of two equal pictures counts as the first, and how
  // the faces are numbered. Files past the cut get no verdict.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  if (entries.size() > static_cast<std::size_t>(kMaxFilesLooked)) entries.resize(kMaxFilesLooked);

  std::map<std::string, std::string> seenBytes, seenFaces;  // hash -> first file
  int accepted = 0;
  for (const auto& entry : entries) {
    PictureCheck check{entry.path().filename().string(), Verdict::Accepted, {}};
    // Stores a copy of `check`, so `other` has to be set before this is called.
    auto verdict = [&](Verdict v) {
      check.verdict = v;
      checks.push_back(check);
    };
    std::error_code sec;
    const auto status = fs::status(entry.path(), sec);  // follows a link, as opening it would
    if (sec || status.type() == fs::file_type::not_found) {
      verdict(Verdict::Unreadable);
      continue;
    }
    if (status.type() != fs::file_type::regular) {
      verdict(Verdict::NotAFile);
      continue;
    }
    // Spares reading a file already known to be too large. If the size cannot be had, the read
    // below applies the same limit, which also covers a file that grows in between.
    const auto size = fs::file_size(entry.path(), sec);
    if (!sec && size > static_cast<std::uintmax_t>(kMaxPictureBytes)) {
      verdict(Verdict::TooManyBytes);
      continue;
    }
    ReadFailure failure = ReadFailure::None;
    const auto bytes = ReadWholeFile(entry.path(), static_cast<std::size_t>(kMaxPictureBytes), &failure);
    if (!bytes) {
      verdict(failure == ReadFailure::TooBig ? Verdict::TooManyBytes
              : failure == ReadFailure::NotARegularFile ? Verdict::NotAFile : Verdict::Unreadable);
      continue;
    }
    const auto header = ReadPictureHeader(*bytes);
    if (!header) {
      verdict(Verdict::NotAPicture);
      continue;
    }
    if (header->format != PictureFormat::Svg) {
      if (header->width <= 0 || header->height <= 0) {
        verdict(Verdict::Damaged);
        continue;
      }
      // Both limits are needed: 6000 x 6000 is exactly 36,000,000 and passes, while 12000 x 3001
      // has acceptable sides but makes 36,012,000 and is refused.
      if (header->width > kMaxSide || header->height > kMaxSide ||
          std::int64_t{header->width} * header->height > kMaxPixels) {
        verdict(Verdict::TooManyPixels);
        continue;
      }
    }
    const std::string byteHash = Sha256Hex(*bytes);
    // This comes before the limit test, so a byte-for-byte repeat of an accepted picture is
    // reported as a duplicate even when the deck is full.
    if (auto it = seenBytes.find(byteHash); it != seenBytes.end()) {
      check.other = it->second;
      verdict(Verdict::Duplicate);
      continue;
    }
    if (accepted >= kMaxPictures) {
      verdict(Verdict::OverLimit);
      continue;
    }
    // An SVG is drawn at 512, twice the face side, and then scaled down.
    auto pixels = codec.Decode(*bytes, header->format, kFaceSide * 2);
    // The decoder must agree with the header that was checked.
    if (!pixels || (header->format != PictureFormat::Svg && (pixels->width != header->width || pixels->height != header->height))) {
      verdict(Verdict::Damaged);
      continue;
    }
    auto face = codec.CropToSquare(*pixels, kFaceSide);
    const std::string png = face ? codec.EncodePng(*face) : std::string();
    if (png.empty()) {
      verdict(Verdict::Damaged);
      continue;
    }
    // The same picture saved twice in two formats or sizes makes the same face.
    const std::string faceHash = Sha256Hex(std::string_view(reinterpret_cast<const char*>(face->rgba.data()), face->rgba.size()));
    if (auto it = seenFaces.find(faceHash); it != seenFaces.end()) {
      check.other = it->second;
      verdict(Verdict::Duplicate);
      continue;
    }
    // Only accepted pictures are remembered. A second copy of a damaged file is therefore reported
    // as damaged too, not as a duplicate of something the deck does not contain.
    seenBytes[byteHash] = check.file;
    seenFaces[faceHash] = check.file;
    ++accepted;
    // Check passes null here because it needs the verdicts alone.
    if (faces) faces->push_back(png);
    checks.push_back(check);
  }
  return checks;
}

std::vector<PictureCheck> OwnDeckStore::Check(const fs::path& dir, IImageCodec& codec) const {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return {};
  return Prepare(dir, codec, nullptr);
}

ImportResult OwnDeckStore::Import(const fs::path& dir, const std::string& name, IImageCodec& codec) {
  ImportResult result;
  const auto clean = CleanDeckName(name);
  if (!clean) {
    result.error = ImportError::BadName;
    return result;
  }
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    result.error = ImportError::NoFolder;
    return result;
  }
  std::vector<std::string> faces;
  // The verdicts are stored before the count is tested, so a refused import can still tell what
  // was wrong with each picture.
  result.pictures = Prepare(dir, codec, &faces);
  if (faces.size() < static_cast<std::size_t>(kMinPictures)) {
    result.error = ImportError::TooFewPictures;
    return result;
  }
  // Files are named by position, 0.png, 1.png and so on, so the player's file names never become
  // paths in the data folder.
  Entry entry{*clean, {}};
  for (std::size_t i = 0; i < faces.size(); ++i)
    entry.deck.files.push_back({std::to_string(i) + ".png", static_cast<std::int64_t>(faces[i].size()), Sha256Hex(faces[i])});
  entry.deck.sha256 = ListHash(entry.deck.files);
  // The key comes from the content: the same faces in the same order give the same 16 hex digits,
  // which is how the lookup below recognises a deck already kept under another name.
  const std::string key = kKeyPrefix + entry.deck.sha256.substr(0, 16);
  entry.deck.folder = key;

  auto catalog = ReadCatalog(folder_);
  if (auto it = catalog.find(key); it != catalog.end()) {
    result.error = ImportError::AlreadyThere;
    result.existing = it->second.name;
    return result;
  }
  // Written aside and moved in whole, then named in the catalog: a failure at any step
  // leaves the data folder as it was.
  const fs::path partial = folder_ / (kPartial + key + "-" + std::to_string(::getpid()));
  const fs::path target = folder_ / key;
  // Clears both places because the failure may come before or after the move. The target may be
  // removed: the lookup above showed that no catalog entry owns it.
  auto fail = [&] {
    fs::remove_all(partial, ec);
    fs::remove_all(target, ec);
    result.error = ImportError::WriteFailed;
    return result;
  };
  // Also creates the store's own folder on the first import.
  fs::create_directories(partial, ec);
  if (ec) return fail();
  for (std::size_t i = 0; i < faces.size(); ++i)
    if (!WriteFileAtomically(partial / entry.deck.files[i].name, faces[i]).empty()) return fail();
  // A leftover folder with this key would make the rename fail, since a directory cannot replace
  // one that has files in it.
  fs::remove_all(target, ec);
  fs::rename(partial, target, ec);
  if (ec) return fail();
  catalog[key] = entry;
  if (!WriteCatalog(folder_, catalog).empty()) return fail();
  // Set last, so a non-empty key means the deck is on disk and in the catalog.
  result.key = key;
  return result;
}

std::vector<OwnDeck> OwnDeckStore::List() const {
  std::vector<OwnDeck> decks;
  for (const auto& [key, e] : ReadCatalog(folder_)) decks.push_back({key, e.name, static_cast<int>(e.deck.files.size())});
  // Names compare byte by byte, so "Zoo" comes before "abc"; decks with equal names stay in key
  // order.
  std::stable_sort(decks.begin(), decks.end(), [](const OwnDeck& a, const OwnDeck& b) { return a.name < b.name; });
  return decks;
}

// Answers from the catalog alone; whether the files are intact is for VerifiedFiles to say.
std::optional<OwnDeck> OwnDeckStore::Find(const std::string& key) const {
  const auto catalog = ReadCatalog(folder_);
  const auto it = catalog.find(key);
  if (it == catalog.end()) return std::nullopt;
  return OwnDeck{key, it->second.name, static_cast<int>(it->second.deck.files.size())};
}

std::string OwnDeckStore::Rename(const std::string& key, const std::string& name) {
  const auto clean = CleanDeckName(name);
  if (!clean) return "nombre no válido";
  auto catalog = ReadCatalog(folder_);
  const auto it = catalog.find(key);
  if (it == catalog.end()) return "no existe el mazo " + key;
  // Only the label changes. Key and folder derive from the pictures, so they stay valid.
  it->second.name = *clean;
  return WriteCatalog(folder_, catalog);
}

std::string OwnDeckStore::Delete(const std::string& key) {
  auto catalog = ReadCatalog(folder_);
  if (catalog.erase(key) == 0) return "no existe el mazo " + key;
  // The catalog first: a deck it no longer names is gone even if its folder stays.
  if (std::string e = WriteCatalog(folder_, catalog); !e.empty()) return e;
  std::error_code ec;
  // A failure here is not reported: the deck is already out of the catalog, and Tidy removes the
  // folder on a later run.
  fs::remove_all(folder_ / key, ec);
  return {};
}

std::optional<std::vector<fs::path>> OwnDeckStore::VerifiedFiles(const std::string& key) const {
  const auto catalog = ReadCatalog(folder_);
  const auto it = catalog.find(key);
  if (it == catalog.end()) return std::nullopt;
  std::vector<fs::path> files;
  for (const auto& f : it->second.deck.files) {
    const fs::path path = folder_ / key / f.name;
    const auto bytes = ReadWholeFile(path, static_cast<std::size_t>(kMaxPictureBytes));
    // All or nothing: one missing or altered file refuses the deck. The size is compared first, so
    // a wrong length is caught without hashing.
    if (!bytes || static_cast<std::int64_t>(bytes->size()) != f.size || Sha256Hex(*bytes) != f.sha256) return std::nullopt;
    files.push_back(path);
  }
  return files;
}

void OwnDeckStore::Tidy() {
  std::error_code ec;
  if (!fs::is_directory(folder_, ec)) return;
  const auto catalog = ReadCatalog(folder_);
  const std::string mine = "-" + std::to_string(::getpid());
  // Paths are collected first because deleting entries during the walk would leave it unspecified
  // what the iterator still visits.
  std::vector<fs::path> stale;
  for (const auto& entry : fs::directory_iterator(folder_, ec)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_directory(ec)) continue;
    const bool partial = name.rfind(kPartial, 0) == 0;
    // For process 123 the suffix is "-123": its own side folder is spared, while one ending in
    // "-4123" is stale, as the dash keeps the numbers apart.
    if (partial ? !name.ends_with(mine) : !catalog.contains(name)) stale.push_back(entry.path());
  }
  for (const auto& p : stale) fs::remove_all(p, ec);
  RemoveStaleTemporaries(folder_ / kCatalog);
}

}  // namespace memoria::mydecks
