#pragma once
// The player's own decks: a folder of pictures checked one by one, scaled and cropped to the
// card face once, and kept in the data folder ("mydecks/") with the same catalog as the
// downloadable decks (each picture's size and SHA-256, one SHA-256 over the list) plus the
// name the player gave. A picture is only ever decoded: nothing in it is run or followed.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "mydecks/ImageCodec.h"

namespace memoria::mydecks {

// A deck needs two pictures for one pair, and a board uses at most 36.
inline constexpr int kMinPictures = 2;
inline constexpr int kMaxPictures = 36;
// The card face, as the built-in decks draw it.
inline constexpr int kFaceSide = 256;
// What a picture may be: a phone photo fits, a decompression bomb does not.
inline constexpr std::int64_t kMaxPictureBytes = 20 << 20;
inline constexpr int kMaxSide = 12000;
inline constexpr std::int64_t kMaxPixels = 36'000'000;
// Files looked at in one folder; a folder with more is someone's whole photo library.
inline constexpr int kMaxFilesLooked = 200;
inline constexpr int kMaxNameLength = 32;  // characters

enum class Verdict {
  Accepted,
  NotAPicture,   // none of PNG, JPEG, WebP or SVG
  Damaged,       // its header or its data does not decode
  TooManyBytes,  // the file is larger than kMaxPictureBytes
  TooManyPixels, // it declares more than kMaxSide a side or kMaxPixels in all
  Duplicate,     // the same picture as an earlier one (`other`)
  Unreadable,    // it could not be read (permissions, a broken link)
  NotAFile,      // a folder, a pipe, a device
  OverLimit,     // a good picture past the first kMaxPictures
};

struct PictureCheck {
  std::string file;   // its name in the folder
  Verdict verdict = Verdict::Accepted;
  std::string other;  // for a duplicate: the picture it repeats
};

enum class ImportError {
  None,
  NoFolder,        // the folder is not there or not a folder
  TooFewPictures,  // fewer than kMinPictures accepted
  BadName,         // empty, too long, or with control characters
  AlreadyThere,    // a deck of exactly these pictures is already kept (`existing`)
  WriteFailed,     // the data folder refused the files (nothing is left behind)
};

struct ImportResult {
  ImportError error = ImportError::None;
  std::string key;       // the new deck's key, when it was made
  std::string existing;  // for AlreadyThere: that deck's name
  std::vector<PictureCheck> pictures;
  int accepted() const;
};

struct OwnDeck {
  std::string key;
  std::string name;
  int pictures = 0;
};

// Keys of own decks begin with this; the rest is the start of the deck's SHA-256.
bool IsOwnDeckKey(const std::string& key);

// A name a player may give a deck, trimmed; nullopt when none can be made of it. Any
// character but control characters is kept: the name is shown, never used as a path.
std::optional<std::string> CleanDeckName(const std::string& name);

class OwnDeckStore {
 public:
  // `folder` is the data folder's "mydecks".
  explicit OwnDeckStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // What an import of `dir` would accept, without writing anything.
  std::vector<PictureCheck> Check(const std::filesystem::path& dir, IImageCodec& codec) const;
  ImportResult Import(const std::filesystem::path& dir, const std::string& name, IImageCodec& codec);

  std::vector<OwnDeck> List() const;
  std::optional<OwnDeck> Find(const std::string& key) const;
  // Empty on success, else what failed.
  std::string Rename(const std::string& key, const std::string& name);
  std::string Delete(const std::string& key);
  // The deck's picture files, each checked against its size and SHA-256 first; nullopt when
  // the deck is unknown or any file differs.
  std::optional<std::vector<std::filesystem::path>> VerifiedFiles(const std::string& key) const;
  // Removes imports a dead process left half-made and folders no catalog entry names.
  void Tidy();

  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::vector<PictureCheck> Prepare(const std::filesystem::path& dir, IImageCodec& codec, std::vector<std::string>* faces) const;
  std::filesystem::path folder_;
};

}  // namespace memoria::mydecks
