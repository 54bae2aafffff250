// Own decks: every kind of folder a player might pick, through the real image library.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/AtomicFile.h"
#include "mydecks/OwnDeckContent.h"
#include "mydecks/OwnDecks.h"
#include "mydecks/sdl/SdlImageCodec.h"
#include "platform/services/DeckCache.h"
#include "platform/services/Services.h"
#include "support/World.h"

namespace memoria::mydecks {
namespace {
namespace fs = std::filesystem;

// The build supplies the source folder as a macro, so the fixtures are found whatever the working
// directory is.
const fs::path kFixtures = fs::path(MEMORIA_SOURCE_DIR) / "tests/mydecks/fixtures";

// Passes a limit of 64 MiB. When the reader gives nothing, the result is an empty string, so a
// missing fixture shows up as a failed check and not as an exception.
std::string Bytes(const fs::path& p) { return ReadWholeFile(p, 64u << 20).value_or(""); }
// Binary mode keeps the bytes unchanged. The stream is a temporary, so the file is flushed and
// closed by the end of the statement and can be read at once.
void Write(const fs::path& p, std::string_view bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// A distinct picture of one colour, made through the codec.
void WriteSolid(IImageCodec& codec, const fs::path& p, int i) {
  // The colour depends on i so that no two of the 40 pictures match, or they would be refused as
  // duplicates instead of for being over the limit. Red and green do not wrap in that range: at i
  // = 39 they are 234 and 60.
  Pixels px{8, 8, std::vector<std::uint8_t>(8 * 8 * 4)};
  for (std::size_t at = 0; at < px.rgba.size(); at += 4) {
    px.rgba[at] = static_cast<std::uint8_t>(i * 6);
    px.rgba[at + 1] = static_cast<std::uint8_t>(255 - i * 5);
    px.rgba[at + 2] = static_cast<std::uint8_t>(i * 37 % 256);
    px.rgba[at + 3] = 255;
  }
  Write(p, codec.EncodePng(px));
}

// Everything under the store's folder, as relative paths.
std::vector<std::string> Listing(const fs::path& folder) {
  // A missing folder and an empty one both give an empty list. The paths are sorted because
  // directory iteration has no fixed order, and the tests compare whole lists.
  std::vector<std::string> out;
  std::error_code ec;
  if (!fs::exists(folder, ec)) return out;
  for (const auto& e : fs::recursive_directory_iterator(folder)) out.push_back(fs::relative(e.path(), folder).string());
  std::sort(out.begin(), out.end());
  return out;
}

// One import to try: make fills an empty folder, and the other fields give the deck name to ask
// for and the outcome to expect. accepted may be above zero even when error is set, as with a
// single usable picture.
struct Row {
  const char* what;
  std::function<void(const fs::path& dir, IImageCodec&)> make;
  std::string name;
  ImportError error;
  int accepted;
  // The verdict of each refused file, by name.
  std::map<std::string, Verdict> refused;
};

// Two different valid pictures, the smallest set that imports. Pictures are taken in name order,
// so the a- and b- prefixes place these before the c- file that a row adds to be judged.
void Good(const fs::path& dir) {
  fs::copy_file(kFixtures / "red.png", dir / "a-red.png");
  fs::copy_file(kFixtures / "blue.jpg", dir / "b-blue.jpg");
}

TEST(OwnDeckImportTest, EachFolderGivesTheResultAPlayerExpectsAndAFailureLeavesNothing) {
  const std::vector<Row> rows = {
      {"a good folder of every kind",
       [](const fs::path& d, IImageCodec&) {
         Good(d);
         fs::copy_file(kFixtures / "green.webp", d / "c-green.webp");
         fs::copy_file(kFixtures / "star.svg", d / "d-star.svg");
       },
       "Vacaciones", ImportError::None, 4, {}},
      {"an empty folder", [](const fs::path&, IImageCodec&) {}, "Nada", ImportError::TooFewPictures, 0, {}},
      {"one picture only", [](const fs::path& d, IImageCodec&) { fs::copy_file(kFixtures / "red.png", d / "red.png"); }, "Uno",
       ImportError::TooFewPictures, 1, {}},
      {"40 pictures: the first 36 are used",
       [](const fs::path& d, IImageCodec& codec) {
         // The two-digit padding makes name order equal number order. Without it p4 would sort
         // after p39, and the four files refused for being over the limit would not be p36 to p39.
         for (int i = 0; i < 40; ++i) WriteSolid(codec, d / fmt::format("p{:02}.png", i), i);
       },
       "Cuarenta", ImportError::None, 36,
       {{"p36.png", Verdict::OverLimit}, {"p37.png", Verdict::OverLimit}, {"p38.png", Verdict::OverLimit}, {"p39.png", Verdict::OverLimit}}},
      {"a text file named .png",
       [](const fs::path& d, IImageCodec&) {
         Good(d);
         fs::copy_file(kFixtures / "notes.png", d / "c-notes.png");
       },
       "Texto", ImportError::None, 2, {{"c-notes.png", Verdict::NotAPicture}}},
      {"a truncated PNG",
       [](const fs::path& d, IImageCodec&) {
         Good(d);
         const std::string png = Bytes(kFixtures / "red.png");
         // The first half still begins like a PNG, so the file is recognised and fails on
         // decoding: Damaged, unlike the text file above, which is NotAPicture.
         Write(d / "c-cut.png", std::string_view(png).substr(0, png.size() / 2));
       },
       "Cortada", ImportError::None, 2, {{"c-cut.png", Verdict::Damaged}}},
      {"a PNG with only its signature",
       [](const fs::path& d, IImageCodec&) {
         Good(d);
         // These eight bytes are the PNG signature with no chunk after it: enough to recognise the
         // format, but with nothing to decode.
         Write(d / "c-head.png", std::string_view("\x89PNG\r\n\x1a\n", 8));
       },
       "Cabecera", ImportError::None, 2, {{"c-head.png", Verdict::Damaged}}},
      {"a 20000x20000 picture",
       [](const fs::path& d, IImageCodec&) {
         Good(d);
         fs::copy_file(kFixtures / "huge.png", d / "c-huge.png");
       },
       "Grande", ImportError::None, 2, {{"c-huge.png", Verdict::TooManyPixels}}},
      {"a decompression bomb (5 KB for 42 megapixels)",
       [](const fs::path& d, IImageCodec&) {
         Good(d);
         // Its size on disk is small, so the byte limit lets it pass and the pixel count has to
         // stop it.
         fs::copy_file(kFixtures / "bomb.png", d / "c-bomb.png");
       },
       "Bomba", ImportError::None, 2, {{"c-bomb.png", Verdict::TooManyPixels}}},
      {"a file over the byte limit",
       [](const fs::path& d, IImageCodec&) {
         Good(d);
         std::string big = Bytes(kFixtures / "red.png");
         // One byte above the limit. The file starts with a complete valid PNG followed by zeros,
         // so its size is what gets it refused.
         big.resize(static_cast<std::size_t>(kMaxPictureBytes) + 1, '\0');
         Write(d / "c-big.png", big);
       },
       "Pesada", ImportError::None, 2, {{"c-big.png", Verdict::TooManyBytes}}},
      {"two identical pictures",
       [](const fs::path& d, IImageCodec&) {
         Good(d);
         fs::copy_file(kFixtures / "red.png", d / "c-red-again.png");
       },
       "Dobles", ImportError::None, 2, {{"c-red-again.png", Verdict::Duplicate}}},
      {"only two identical pictures",
       [](const fs::path& d, IImageCodec&) {
         // The second copy is refused and one picture remains, which is below the minimum of two.
         // Duplicates must therefore be dropped before the count is judged.
         fs::copy_file(kFixtures / "red.png", d / "a.png");
         fs::copy_file(kFixtures / "red.png", d / "b.png");
       },
       "Gemelas", ImportError::TooFewPictures, 1, {{"b.png", Verdict::Duplicate}}},
      {"an unreadable file, a broken link and a pipe",
       [](const fs::path& d, IImageCodec&) {
         Good(d);
         // The link's target does not exist, so there is nothing to open behind it.
         fs::create_symlink(d / "gone.png", d / "c-link.png");
         // Opening a pipe for reading normally blocks until a writer appears, so the import has to
         // look at the file type first or this row would hang. A failing ASSERT leaves only this
         // lambda, and the test body carries on.
         ASSERT_EQ(::mkfifo((d / "d-pipe.png").c_str(), 0600), 0);
         fs::create_directory(d / "e-folder.png");
       },
       "Raras", ImportError::None, 2,
       {{"c-link.png", Verdict::Unreadable}, {"d-pipe.png", Verdict::NotAFile}, {"e-folder.png", Verdict::NotAFile}}},
      {"a name with slashes is only a name", [](const fs::path& d, IImageCodec&) { Good(d); }, "../../Mis/Fotos", ImportError::None, 2,
       {}},
      {"an empty name", [](const fs::path& d, IImageCodec&) { Good(d); }, "   ", ImportError::BadName, 0, {}},
      {"a name with a control character", [](const fs::path& d, IImageCodec&) { Good(d); }, "a\nb", ImportError::BadName, 0, {}},
  };
  SdlImageCodec codec;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row gets its own temporary folder, so neither decks nor leftovers of one case can
    // affect the next. The store lies beside the pictures, not inside them.
    const fs::path base = testing::MakeTempDir();
    const fs::path dir = base / "pictures";
    fs::create_directories(dir);
    row.make(dir, codec);
    OwnDeckStore store(base / "data" / "mydecks");
    const ImportResult result = store.Import(dir, row.name, codec);
    EXPECT_EQ(result.error, row.error);
    EXPECT_EQ(result.accepted(), row.accepted);
    std::map<std::string, Verdict> refused;
    for (const auto& p : result.pictures)
      if (p.verdict != Verdict::Accepted) refused[p.file] = p.verdict;
    EXPECT_EQ(refused, row.refused);
    // A failure must give no key, no deck in the list and no file in the store's folder. The
    // listing is empty whether or not that folder was created.
    if (row.error != ImportError::None) {
      EXPECT_TRUE(result.key.empty());
      EXPECT_EQ(Listing(store.folder()), std::vector<std::string>{}) << "a failed import leaves nothing behind";
      EXPECT_TRUE(store.List().empty());
      continue;
    }
    // Only the deck's own folder and the catalog, whatever the name says.
    std::vector<std::string> expected = {"catalog.json", result.key};
    // Accepted pictures are stored under consecutive numbers from 0, with no gaps for the refused
    // ones and no trace of the source names. Four accepted pictures give 0.png to 3.png.
    for (int i = 0; i < row.accepted; ++i) expected.push_back(result.key + "/" + std::to_string(i) + ".png");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Listing(store.folder()), expected);
    ASSERT_EQ(store.List().size(), 1u);
    // CleanDeckName gives nothing for a bad name, but rows with one have already left through the
    // continue above, so it can be dereferenced here.
    EXPECT_EQ(store.List()[0].name, *CleanDeckName(row.name));
    EXPECT_EQ(store.List()[0].pictures, row.accepted);
  }
}

TEST(OwnDeckImportTest, TheDuplicateNamesThePictureItRepeatsAndASecondImportOfTheSameDeckIsRefused) {
  SdlImageCodec codec;
  const fs::path base = testing::MakeTempDir();
  fs::create_directories(base / "p");
  Good(base / "p");
  fs::copy_file(kFixtures / "blue.jpg", base / "p" / "c-copy.jpg");
  OwnDeckStore store(base / "mydecks");
  const auto checks = store.Check(base / "p", codec);
  ASSERT_EQ(checks.size(), 3u);
  // Index 2 is c-copy.jpg because the checks come in name order. The earlier picture is kept, and
  // the later one names it in its other field.
  EXPECT_EQ(checks[2].verdict, Verdict::Duplicate);
  EXPECT_EQ(checks[2].other, "b-blue.jpg");
  EXPECT_FALSE(fs::exists(store.folder())) << "a check writes nothing";

  const auto first = store.Import(base / "p", "Primero", codec);
  ASSERT_EQ(first.error, ImportError::None);
  // The pictures are the same and only the name differs, so a deck is recognised by its contents.
  // The result reports the name under which it is already stored.
  const auto again = store.Import(base / "p", "Otra vez", codec);
  EXPECT_EQ(again.error, ImportError::AlreadyThere);
  EXPECT_EQ(again.existing, "Primero");
  EXPECT_EQ(store.List().size(), 1u);
}

TEST(OwnDeckStoreTest, PicturesAreCardFacesInTheCatalogFormatOfTheDownloadableDecks) {
  SdlImageCodec codec;
  const fs::path base = testing::MakeTempDir();
  fs::create_directories(base / "p");
  Good(base / "p");
  fs::copy_file(kFixtures / "green.webp", base / "p" / "c.webp");
  OwnDeckStore store(base / "mydecks");
  const auto result = store.Import(base / "p", "Colores", codec);
  ASSERT_EQ(result.error, ImportError::None);
  EXPECT_TRUE(IsOwnDeckKey(result.key));

  // The downloadable decks' reader takes the catalog as it is.
  const std::string text = Bytes(store.folder() / "catalog.json");
  const auto catalog = DeckCache::ParseCatalog(text);
  ASSERT_TRUE(catalog);
  ASSERT_TRUE(catalog->contains(result.key));
  const DeckCache::Deck& deck = catalog->at(result.key);
  ASSERT_EQ(deck.files.size(), 3u);
  std::string listing;
  // Rebuilds the text behind the deck's own hash: one line per file in catalog order, holding the
  // name, a space, the hash and a newline. Changing, renaming or reordering a picture therefore
  // changes the deck's hash as well.
  for (const auto& f : deck.files) {
    const std::string png = Bytes(store.folder() / deck.folder / f.name);
    EXPECT_EQ(static_cast<std::int64_t>(png.size()), f.size);
    EXPECT_EQ(Sha256Hex(png), f.sha256);
    const auto header = ReadPictureHeader(png);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->format, PictureFormat::Png);
    // Each stored face is a square PNG of side kFaceSide, although the sources here are a PNG, a
    // JPEG and a WebP of different shapes.
    EXPECT_EQ(header->width, kFaceSide);
    EXPECT_EQ(header->height, kFaceSide);
    listing += f.name + " " + f.sha256 + "\n";
  }
  EXPECT_EQ(deck.sha256, Sha256Hex(listing));
  const auto doc = nlohmann::json::parse(text);
  EXPECT_EQ(doc["decks"][0]["name"], "Colores");

  // The red picture is 64x48: its face is its centre, still red all over.
  const auto face = codec.Decode(Bytes(store.folder() / deck.folder / "0.png"), PictureFormat::Png, 0);
  ASSERT_TRUE(face);
  // Steps over four bytes per pixel and looks at the red channel. ASSERT stops at the first wrong
  // pixel, so a bad face does not print thousands of failures.
  for (std::size_t at = 0; at < face->rgba.size(); at += 4) ASSERT_GT(face->rgba[at], 200);

  EXPECT_TRUE(store.VerifiedFiles(result.key));
  // The catalog is left as it was, so the stored size and hash no longer match this file. One bad
  // file is enough to refuse the whole deck.
  Write(store.folder() / deck.folder / "1.png", "changed");
  EXPECT_FALSE(store.VerifiedFiles(result.key)) << "a file that differs from the catalog is not loaded";
}

TEST(OwnDeckStoreTest, RenameKeepsThePicturesAndDeleteLeavesNothing) {
  SdlImageCodec codec;
  const fs::path base = testing::MakeTempDir();
  fs::create_directories(base / "p");
  Good(base / "p");
  OwnDeckStore store(base / "mydecks");
  const auto result = store.Import(base / "p", "Antes", codec);
  ASSERT_EQ(result.error, ImportError::None);
  const auto files = store.VerifiedFiles(result.key);

  // An empty string means success, and a failure returns a non-empty one. Outer spaces are trimmed
  // while the slash stays, since the name is not used as a path.
  EXPECT_EQ(store.Rename(result.key, "  Después / ahora  "), "");
  EXPECT_EQ(store.Find(result.key)->name, "Después / ahora");
  // Three refusals: an empty name, a name one character over the limit and a key that no deck has.
  // None of them may disturb the pictures, which the comparison below confirms.
  EXPECT_NE(store.Rename(result.key, ""), "");
  EXPECT_NE(store.Rename(result.key, std::string(kMaxNameLength + 1, 'x')), "");
  EXPECT_NE(store.Rename("mio_0000", "x"), "");
  EXPECT_EQ(store.VerifiedFiles(result.key), files);

  EXPECT_EQ(store.Delete(result.key), "");
  EXPECT_TRUE(store.List().empty());
  // The catalog file outlives its last deck, so this listing differs from that of a store that has
  // not been used. A second delete of the same key then fails because the deck is gone.
  EXPECT_EQ(Listing(store.folder()), std::vector<std::string>{"catalog.json"});
  EXPECT_NE(store.Delete(result.key), "");
}

TEST(OwnDeckStoreTest, TidyRemovesHalfMadeImportsAndFoldersTheCatalogDoesNotName) {
  const fs::path base = testing::MakeTempDir();
  OwnDeckStore store(base / "mydecks");
  // There is no catalog here, so nothing names either folder. Both must go, including the one that
  // still holds a file.
  fs::create_directories(store.folder() / ".partial-mio_abc-999999");
  fs::create_directories(store.folder() / "mio_orphan");
  Write(store.folder() / "mio_orphan" / "0.png", "x");
  store.Tidy();
  EXPECT_EQ(Listing(store.folder()), std::vector<std::string>{});
}

TEST(OwnDeckStoreTest, AnEditedCatalogCannotPointOutsideTheDecksFolder) {
  const fs::path base = testing::MakeTempDir();
  OwnDeckStore store(base / "mydecks");
  fs::create_directories(store.folder());
  Write(base / "secret.png", "x");
  // The first entry has an own-deck key, but its folder ".." would lead to the secret.png written
  // above, whose size of one byte matches. The second stays inside the folder but lacks the mio_
  // prefix of own decks. Neither may be listed, and the first may not be loaded by its key either.
  Write(store.folder() / "catalog.json", R"({"decks": [
    {"key": "mio_a", "name": "A", "folder": "..", "sha256": "", "files": [{"name": "secret.png", "size": 1, "sha256": ""}]},
    {"key": "c_frutas", "name": "B", "folder": "c_frutas", "sha256": "", "files": [{"name": "0.png", "size": 1, "sha256": ""}]}]})");
  EXPECT_TRUE(store.List().empty());
  EXPECT_FALSE(store.VerifiedFiles("mio_a"));
}

TEST(PictureHeaderTest, KindAndSizeComeFromTheBytesNotTheName) {
  struct Case {
    const char* file;
    std::optional<PictureFormat> format;
    int width, height;
  };
  // The SVG is recognised but reports 0 by 0, so callers cannot take a size from its header. The
  // text file gives no header at all despite its .png name.
  for (const Case& c : {Case{"red.png", PictureFormat::Png, 64, 48}, Case{"blue.jpg", PictureFormat::Jpeg, 80, 80},
                        Case{"green.webp", PictureFormat::Webp, 40, 60}, Case{"star.svg", PictureFormat::Svg, 0, 0},
                        Case{"huge.png", PictureFormat::Png, 20000, 20000}, Case{"notes.png", std::nullopt, 0, 0}}) {
    SCOPED_TRACE(c.file);
    const auto header = ReadPictureHeader(Bytes(kFixtures / c.file));
    ASSERT_EQ(header.has_value(), c.format.has_value());
    if (!header) continue;
    EXPECT_EQ(header->format, *c.format);
    EXPECT_EQ(header->width, c.width);
    EXPECT_EQ(header->height, c.height);
  }
  // Cut anywhere, a header is read without reading past the end.
  const std::string jpeg = Bytes(kFixtures / "blue.jpg");
  // Tries each length from 0 to 63 bytes, the empty view included. The results are ignored,
  // because a cut header may or may not be recognised; the calls only have to return.
  for (std::size_t n = 0; n < 64; ++n) ReadPictureHeader(std::string_view(jpeg).substr(0, n));
}

TEST(OwnDeckContentTest, AnOwnDeckLoadsItsFacesAndOtherKeysGoToTheWrappedSystem) {
  testing::World world;
  SdlImageCodec codec;
  const fs::path pictures = world.folder / "p";
  fs::create_directories(pictures);
  Good(pictures);
  auto result = OwnDecksOf(world.engine).Import(pictures, "Mías", codec);
  ASSERT_EQ(result.error, ImportError::None);
  InstallOwnDeckContent(world.engine);
  InstallOwnDeckContent(world.engine);  // once is enough
  auto& content = *ServicesOf(world.engine).content;
  ASSERT_TRUE(dynamic_cast<OwnDeckContent*>(&content));
  // The second install must not wrap the wrapper. If it did, the inner system would itself be an
  // OwnDeckContent, and this check would fail.
  EXPECT_FALSE(dynamic_cast<OwnDeckContent*>(static_cast<OwnDeckContent&>(content).inner().get()));

  std::optional<IContentSystem::Pictures> mine, missing;
  // The flags tell an answer with no pictures from no answer at all, since missing is empty in
  // both cases. The callbacks write to these locals by reference, so they have to run before the
  // test ends.
  bool mineDone = false, missingDone = false;
  content.LoadPictures(result.key, [&](auto p) { mine = std::move(p), mineDone = true; });
  // This key has the form of an own deck's, but no such deck is in the store. The callback must
  // still be called, with nothing in it.
  content.LoadPictures("mio_0123456789abcdef", [&](auto p) { missing = std::move(p), missingDone = true; });
  world.run.Frames(2);
  ASSERT_TRUE(mineDone && missingDone);
  ASSERT_TRUE(mine);
  ASSERT_EQ(mine->size(), 2u);
  EXPECT_EQ((*mine)[0]->width, kFaceSide);
  EXPECT_FALSE(missing);
  std::optional<std::int64_t> size;
  content.DownloadSize(result.key, [&](auto s) { size = s; });
  world.run.Frames(1);
  // An own deck is already on the device, so there is nothing to download. size starts without a
  // value, so comparing it with 0 also proves that the answer arrived.
  EXPECT_EQ(size, 0);
}

}  // namespace
}  // namespace memoria::mydecks
