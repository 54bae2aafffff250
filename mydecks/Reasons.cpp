/*
 * Turns verdicts and import errors into words, in two parallel forms: keys under "MisDecks." and
 * ready English sentences. All four functions are pure lookups without shared state, so a new enum
 * value needs a case in both functions for its enum.
 */
#include "mydecks/Reasons.h"

#include <fmt/format.h>

namespace memoria::mydecks {

// The switch has no default, so a compiler with switch warnings on can point out a missing case.
// The return after it serves values outside the enum, which read as "not a picture".
std::string VerdictKey(Verdict verdict) {
  switch (verdict) {
    case Verdict::Accepted: return "MisDecks.Aceptada";
    case Verdict::NotAPicture: return "MisDecks.NoEsImagen";
    case Verdict::Damaged: return "MisDecks.Danada";
    case Verdict::TooManyBytes: return "MisDecks.MuyPesada";
    case Verdict::TooManyPixels: return "MisDecks.MuyGrande";
    case Verdict::Duplicate: return "MisDecks.Repetida";
    case Verdict::Unreadable: return "MisDecks.NoSeLee";
    case Verdict::NotAFile: return "MisDecks.NoEsArchivo";
    case Verdict::OverLimit: return "MisDecks.Sobran";
  }
  return "MisDecks.NoEsImagen";
}

// None has a key too, so a successful import can be reported through the same call. A value
// outside the enum reads as a failed save.
std::string ErrorKey(ImportError error) {
  switch (error) {
    case ImportError::None: return "MisDecks.Hecho";
    case ImportError::NoFolder: return "MisDecks.SinCarpeta";
    case ImportError::TooFewPictures: return "MisDecks.Pocas";
    case ImportError::BadName: return "MisDecks.NombreMalo";
    case ImportError::AlreadyThere: return "MisDecks.YaEsta";
    case ImportError::WriteFailed: return "MisDecks.NoSeGuarda";
  }
  return "MisDecks.NoSeGuarda";
}

// The limits are written into these literals by hand: 20 MB, 12000 pixels, 36 megapixels and 36
// pictures must be edited together with the constants in OwnDecks.h.
const char* VerdictText(Verdict verdict) {
  switch (verdict) {
    case Verdict::Accepted: return "used";
    case Verdict::NotAPicture: return "refused: not a PNG, JPEG, WebP or SVG picture";
    case Verdict::Damaged: return "refused: the picture is damaged";
    case Verdict::TooManyBytes: return "refused: the file is larger than 20 MB";
    case Verdict::TooManyPixels: return "refused: the picture is too large (at most 12000 pixels a side, 36 megapixels)";
    case Verdict::Duplicate: return "refused: the same picture as another";
    case Verdict::Unreadable: return "refused: the file cannot be read";
    case Verdict::NotAFile: return "refused: not a file";
    case Verdict::OverLimit: return "left out: a deck uses at most 36 pictures";
  }
  return "refused";
}

// Here the limits come from the constants, giving "at least 2" and "1 to 32". `existing` is used
// for AlreadyThere alone and may be empty otherwise.
std::string ErrorText(ImportError error, const std::string& existing) {
  switch (error) {
    case ImportError::None: return "done";
    case ImportError::NoFolder: return "the folder is not there";
    case ImportError::TooFewPictures: return fmt::format("a deck needs at least {} different pictures", kMinPictures);
    case ImportError::BadName: return fmt::format("the name must have 1 to {} characters and no control characters", kMaxNameLength);
    case ImportError::AlreadyThere: return "a deck of these pictures is already there: " + existing;
    case ImportError::WriteFailed: return "the data folder did not take the deck (nothing was kept)";
  }
  return "failed";
}

}  // namespace memoria::mydecks
