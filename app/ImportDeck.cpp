/*
 * Makes a deck from a folder of pictures without an engine: it picks a name, lets the deck store
 * do the import with the image codec, then prints a verdict for each picture and the outcome.
 */
#include "app/ImportDeck.h"

#include <ostream>

#include "mydecks/OwnDecks.h"
#include "mydecks/Reasons.h"
#if MEMORIA_HAVE_SDL
#include "mydecks/sdl/SdlImageCodec.h"
#endif

namespace memoria {

std::shared_ptr<mydecks::IImageCodec> MakeImageCodec() {
#if MEMORIA_HAVE_SDL
  return std::make_shared<mydecks::SdlImageCodec>();
#else
  return nullptr;
#endif
}

int ImportDeckFolder(const std::filesystem::path& dataFolder, const std::filesystem::path& dir, std::string name,
                     std::ostream& out, std::ostream& err) {
  using namespace mydecks;
  const auto codec = MakeImageCodec();
  if (!codec) {
    err << "memoria: built without the image library; cannot import pictures\n";
    return 1;
  }
  if (name.empty()) name = std::filesystem::absolute(dir).lexically_normal().filename().string();
  // A trailing slash leaves the last component empty: "/home/pics/" has no filename, but its
  // parent path "/home/pics" gives "pics".
  if (name.empty()) name = std::filesystem::absolute(dir).lexically_normal().parent_path().filename().string();
  OwnDeckStore store(dataFolder / "mydecks");
  store.Tidy();
  const ImportResult result = store.Import(dir, name, *codec);
  // Verdicts are printed before the error check, so a refused import still shows what became of
  // its pictures.
  for (const auto& p : result.pictures) {
    out << p.file << ": " << VerdictText(p.verdict);
    if (!p.other.empty()) out << " (" << p.other << ")";
    out << "\n";
  }
  if (result.error != ImportError::None) {
    err << "memoria: no deck made from " << dir.string() << ": " << ErrorText(result.error, result.existing) << "\n";
    return 1;
  }
  const auto deck = store.Find(result.key);
  out << "deck '" << (deck ? deck->name : name) << "' made with " << result.accepted() << " pictures (" << result.key << ")\n";
  return 0;
}

}  // namespace memoria
