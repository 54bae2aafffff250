// memoria-sfx: synthesises the game's sounds as 16-bit mono WAV files.
//   memoria-sfx OUT_DIR NAME...
// Every sound is a few soft bell or plucked notes: sine partials under an envelope, a touch of
// echo, and nothing sampled, so the build needs no audio files from anywhere.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

// Turns the names given on the command line into WAV files. main looks each name up in a table of
// builder functions; a builder sizes a Buffer, mixes notes, noise or knocks into it, and WriteWav
// stores the result. Mixing is plain addition in doubles with no limit, so levels count only
// relative to one another until Normalise sets the final peak. Where Echo is used, it runs after
// the notes it repeats and before Normalise, because echoes change the peak and would sound on
// through the end fade.
constexpr int kRate = 44100;
constexpr double kTau = 2 * std::numbers::pi;

struct Buffer {
  std::vector<double> samples;
  bool wrap = false;  // a loop: what rings past the end comes back at the start
  explicit Buffer(double seconds, bool loop = false) : samples(static_cast<std::size_t>(seconds * kRate)), wrap(loop) {}
  void Add(std::size_t i, double v) {
    // A looping buffer must not be empty, as the index is taken modulo its size. A one-shot drops
    // whatever falls past its end.
    if (wrap) samples[i % samples.size()] += v;
    else if (i < samples.size()) samples[i] += v;
  }
};

// Equal temperament: twelve semitones double the frequency. C5 is 3 semitones above A4, so it
// gives 440 * 2^(3/12), about 523.25 Hz.
double Note(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }
// Semitones from A4 of a note name such as "C5" or "F#4".
int N(const char* name) {
  // Offsets within octave 4, where C lies below A. A letter missing from the table makes at()
  // throw.
  static const std::map<char, int> base = {{'C', -9}, {'D', -7}, {'E', -5}, {'F', -4}, {'G', -2}, {'A', 0}, {'B', 2}};
  int s = base.at(name[0]);
  int i = 1;
  // An accidental also moves i on, so that the octave digit is read from the right place. "C#6"
  // gives -9 + 1 + 24 = 16. The octave must be a single digit.
  if (name[i] == '#') s += 1, ++i;
  else if (name[i] == 'b') s -= 1, ++i;
  return s + (name[i] - '4') * 12;
}

struct Timbre {
  std::vector<std::pair<double, double>> partials{{1, 1}};  // frequency ratio, level
  double attack = 0.005;
  double decay = 0.4;  // seconds for the level to fall to 1/e
  double release = 0.05;
};

const Timbre kBell{{{1, 1}, {2, 0.35}, {3, 0.12}, {4.2, 0.05}}, 0.004, 0.35, 0.05};
const Timbre kPluck{{{1, 1}, {2, 0.3}, {3, 0.15}, {5, 0.04}}, 0.004, 0.25, 0.04};
const Timbre kBrass{{{1, 1}, {2, 0.55}, {3, 0.35}, {4, 0.18}, {5, 0.08}}, 0.02, 1.2, 0.08};
const Timbre kPad{{{1, 1}, {2, 0.12}, {0.5, 0.25}}, 0.9, 6.0, 1.2};
const Timbre kSoft{{{1, 1}, {2, 0.2}, {3, 0.05}}, 0.01, 0.5, 0.08};

// One note: `length` is how long it is held; it then releases.
void Play(Buffer& out, const Timbre& t, double freq, double start, double length, double level) {
  // The release is added to the held time, so a builder must leave room for both in its buffer.
  const double total = length + t.release;
  const auto first = static_cast<std::size_t>(start * kRate);
  const auto count = static_cast<std::size_t>(total * kRate);
  for (std::size_t n = 0; n < count; ++n) {
    const double time = static_cast<double>(n) / kRate;
    double env = std::min(1.0, time / t.attack) * std::exp(-time / t.decay);
    // The ramp multiplies a level that is still decaying. With length 0.5 and release 0.05 the
    // factor is 0.5 at 0.525 s and reaches zero at 0.55 s, so the note ends without a step.
    if (time > length) env *= std::max(0.0, 1 - (time - length) / t.release);
    double v = 0;
    for (const auto& [ratio, amp] : t.partials) {
      // Upper partials fade faster, as on a struck bar.
      v += amp * std::exp(-time * (ratio - 1) * 1.5) * std::sin(kTau * freq * ratio * time);
    }
    out.Add(first + n, v * env * level);
  }
}

void Noise(Buffer& out, double start, double length, double level, double smooth) {
  // The fixed seed gives the same noise on each call, so a sound does not change from one run to
  // the next.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1, 1);
  double low = 0;
  const auto first = static_cast<std::size_t>(start * kRate);
  const auto count = static_cast<std::size_t>(length * kRate);
  for (std::size_t n = 0; n < count; ++n) {
    // A smooth of 1 passes the raw noise; smaller values follow it more slowly and sound duller.
    low += (u(rng) - low) * smooth;  // one-pole low-pass
    // The exponent runs from 0 to nearly -5 whatever the length, so the burst ends below 1% of its
    // starting level.
    const double env = std::exp(-static_cast<double>(n) / static_cast<double>(count) * 5);
    out.Add(first + n, low * env * level);
  }
}

// A falling pitch: a soft knock on wood.
void Knock(Buffer& out, double start, double level) {
  const auto first = static_cast<std::size_t>(start * kRate);
  double phase = 0;
  for (std::size_t n = 0; n < static_cast<std::size_t>(0.12 * kRate); ++n) {
    const double time = static_cast<double>(n) / kRate;
    const double freq = 140 + 160 * std::exp(-time * 40);
    // The phase is summed step by step because the pitch moves: it starts at 300 Hz and sinks
    // towards 140, passing about 199 Hz at 0.025 s. Multiplying the current frequency by the time
    // would bend the pitch wrongly.
    phase += kTau * freq / kRate;
    out.Add(first + n, std::sin(phase) * std::exp(-time * 35) * std::min(1.0, time / 0.002) * level);
  }
}

void Echo(Buffer& b, double delay, double feedback) {
  const auto d = static_cast<std::size_t>(delay * kRate);
  const std::size_t size = b.samples.size();
  for (std::size_t i = 0; i < size; ++i) {
    // Reading samples that already hold their own echo makes the repeats recur: with feedback 0.2
    // they come at 0.2, 0.04 and so on. Feedback must stay below 1 for them to die away. In a loop
    // the first samples read from the end of the buffer, so the delay must not exceed its length.
    if (i >= d) b.samples[i] += b.samples[i - d] * feedback;
    else if (b.wrap) b.samples[i] += b.samples[i + size - d] * feedback;
  }
}

void Normalise(Buffer& b, double peak) {
  double max = 0;
  for (double v : b.samples) max = std::max(max, std::fabs(v));
  // Silence has no peak to scale by, and this avoids dividing by zero.
  if (max <= 0) return;
  for (double& v : b.samples) v *= peak / max;
  // No click at the end of a one-shot.
  if (!b.wrap) {
    const std::size_t fade = std::min<std::size_t>(b.samples.size(), kRate / 100);
    // Counts back from the last sample, which becomes exactly zero; the fade covers 441 samples,
    // or 10 ms, unless the buffer is shorter.
    for (std::size_t i = 0; i < fade; ++i) b.samples[b.samples.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(fade);
  }
}

void Arpeggio(Buffer& b, const Timbre& t, std::initializer_list<const char*> notes, double step, double hold, double level,
              double start = 0) {
  double at = start;
  for (const char* n : notes) {
    // A hold longer than the step lets the notes ring over one another; a shorter one separates
    // them.
    Play(b, t, Note(N(n)), at, hold, level);
    at += step;
  }
}

Buffer Click() {
  Buffer b(0.09);
  Play(b, {{{1, 1}, {2.7, 0.3}}, 0.001, 0.018, 0.01}, 1400, 0, 0.05, 1);
  Noise(b, 0, 0.012, 0.4, 0.5);
  Normalise(b, 0.5);
  return b;
}

Buffer CardTurn() {
  Buffer b(0.12);
  Noise(b, 0, 0.04, 1, 0.35);
  Play(b, {{{1, 1}}, 0.001, 0.02, 0.01}, 2100, 0.004, 0.04, 0.5);
  Normalise(b, 0.45);
  return b;
}

Buffer Pair() {
  // The second note starts at 0.11 s and is released by 0.66 s, which leaves the rest for the
  // echo.
  Buffer b(0.9);
  Arpeggio(b, kBell, {"E5", "B5"}, 0.11, 0.5, 1);
  Echo(b, 0.09, 0.2);
  Normalise(b, 0.6);
  return b;
}

Buffer Lucky() {
  Buffer b(1.0);
  Arpeggio(b, kBell, {"C6", "E6", "G6", "C7"}, 0.07, 0.5, 1);
  Echo(b, 0.08, 0.25);
  Normalise(b, 0.6);
  return b;
}

Buffer Combo(int variant) {
  Buffer b(0.9);
  // Any variant other than 1 gets the four-note run.
  if (variant == 1) Arpeggio(b, kBell, {"G5", "B5", "D6"}, 0.06, 0.4, 1);
  else Arpeggio(b, kBell, {"A5", "C#6", "E6", "A6"}, 0.05, 0.4, 1);
  Echo(b, 0.07, 0.25);
  Normalise(b, 0.6);
  return b;
}

Buffer Win() {
  Buffer b(1.8);
  Arpeggio(b, kBrass, {"C5", "E5", "G5"}, 0.13, 0.12, 0.8);
  // The chord enters at 0.39 s, three steps of 0.13, just where a fourth arpeggio note would fall.
  Play(b, kBrass, Note(N("C6")), 0.39, 0.9, 1);
  Play(b, kBrass, Note(N("G5")), 0.39, 0.9, 0.5);
  Play(b, kBrass, Note(N("E5")), 0.39, 0.9, 0.4);
  Echo(b, 0.12, 0.2);
  Normalise(b, 0.65);
  return b;
}

Buffer HighScore() {
  Buffer b(3.0);
  Arpeggio(b, kBrass, {"C5", "E5", "G5"}, 0.12, 0.1, 0.8);
  // The first run is silent by 0.42 s, before this one enters at 0.45 s.
  Arpeggio(b, kBrass, {"F5", "A5", "C6"}, 0.12, 0.1, 0.8, 0.45);
  // The second character is the octave digit only because these names carry no accidental. It
  // makes C5 quieter than the three upper notes.
  for (const char* n : {"C6", "E6", "G6", "C5"}) Play(b, kBrass, Note(N(n)), 0.95, 1.4, n[1] == '6' ? 0.7 : 0.5);
  Echo(b, 0.12, 0.25);
  Normalise(b, 0.65);
  return b;
}

Buffer TurnChange() {
  Buffer b(0.35);
  Knock(b, 0, 1);
  // A knock lasts 0.12 s, so the second starts after the first has ended.
  Knock(b, 0.14, 0.6);
  Normalise(b, 0.55);
  return b;
}

Buffer Lose() {
  Buffer b(1.9);
  Arpeggio(b, kSoft, {"G4", "F4", "D#4"}, 0.3, 0.25, 1);
  Play(b, kSoft, Note(N("D4")), 0.9, 0.8, 1);
  Echo(b, 0.15, 0.2);
  Normalise(b, 0.55);
  return b;
}

// A calm loop in C major: pad chords, a plucked arpeggio that changes in the second half, a
// soft bass, and a few high bell notes. Sixteen bars at 76 beats a minute.
Buffer Music() {
  constexpr double beat = 60.0 / 76.0;
  constexpr int bars = 16;
  // About 50.5 seconds. Wrapping carries the last bar's releases into the first bar, so the loop
  // has no gap at the seam.
  Buffer b(bars * 4 * beat, true);
  struct Chord {
    const char* bass;
    std::vector<const char*> notes;
  };
  const std::vector<Chord> progression = {{"C3", {"C4", "E4", "G4"}},  {"A2", {"A3", "C4", "E4"}},
                                          {"F2", {"F3", "A3", "C4"}},  {"G2", {"G3", "B3", "D4"}},
                                          {"C3", {"E4", "G4", "C5"}},  {"E2", {"E3", "G3", "B3"}},
                                          {"F2", {"A3", "C4", "F4"}},  {"G2", {"B3", "D4", "G4"}}};
  // Indices into a chord's notes, so each chord needs at least three. The eight entries are half a
  // beat apart and fill one bar.
  const std::vector<std::vector<int>> patterns = {{0, 1, 2, 1, 0, 1, 2, 1}, {0, 2, 1, 2, 0, 2, 1, 2}};
  for (int bar = 0; bar < bars; ++bar) {
    const Chord& chord = progression[static_cast<std::size_t>(bar) % progression.size()];
    const double t = bar * 4 * beat;
    for (const char* n : chord.notes) Play(b, kPad, Note(N(n)), t, 4 * beat, 0.16);
    Play(b, kSoft, Note(N(chord.bass)), t, 2 * beat, 0.35);
    Play(b, kSoft, Note(N(chord.bass)), t + 2 * beat, 1.5 * beat, 0.25);
    // Bars 0 to 7 take the first pattern and 8 to 15 the second. More than sixteen bars would need
    // more patterns, or this index runs past the end.
    const auto& pattern = patterns[static_cast<std::size_t>(bar / 8)];
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      const double freq = Note(N(chord.notes[static_cast<std::size_t>(pattern[i])]) + 12);
      // The accents fall on i = 0 and 4, the first and third beats.
      Play(b, kPluck, freq, t + static_cast<double>(i) * beat / 2, beat / 2, i % 4 == 0 ? 0.22 : 0.15);
    }
    // Sounds on the last beat of bars 3, 7, 11 and 15, two octaves above the chord's top note: D4
    // becomes D6 in bar 3.
    if (bar % 4 == 3) Play(b, kBell, Note(N(chord.notes.back()) + 24), t + 3 * beat, beat, 0.08);
  }
  Echo(b, beat * 0.75, 0.25);
  Normalise(b, 0.45);
  return b;
}

bool WriteWav(const std::filesystem::path& file, const Buffer& b) {
  std::vector<std::int16_t> pcm;
  pcm.reserve(b.samples.size());
  for (double v : b.samples) pcm.push_back(static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767)));
  const auto dataBytes = static_cast<std::uint32_t>(pcm.size() * 2);
  // The data goes to a temporary name first, so a failed write leaves an existing WAV untouched.
  const auto temp = std::filesystem::path(file.string() + ".tmp");
  std::ofstream out(temp, std::ios::binary);
  // Bytes go out in the machine's own order, and WAV is little-endian, so this relies on a
  // little-endian host.
  const auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  const auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  // The RIFF size leaves out its own 8-byte chunk header: 4 bytes of "WAVE", 24 of format chunk
  // and 8 of data header make 36.
  u32(36 + dataBytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(kRate);
  // Bytes per second, at two bytes per sample; the next field is the bytes in one mono frame.
  u32(kRate * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(dataBytes);
  out.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(dataBytes));
  // Closing flushes the stream, so the check below also catches late write errors, and the file is
  // closed before it is renamed.
  out.close();
  if (!out) return false;
  std::error_code ec;
  std::filesystem::rename(temp, file, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  // The keys double as file names without the extension. The table holds functions, so only the
  // sounds asked for are computed.
  const std::map<std::string, std::function<Buffer()>> sounds = {
      {"BotonBeep", Click},        {"Carta", CardTurn},
      {"EncuentraPareja", Pair},   {"Lucky", Lucky},
      {"Combo", [] { return Combo(1); }},
      {"Combo2", [] { return Combo(2); }},
      {"Gana", Win},               {"HighScore", HighScore},
      {"CambioTurno", TurnChange}, {"Pierde", Lose},
      {"Musica", Music},
  };
  if (argc < 3) {
    std::fprintf(stderr, "usage: memoria-sfx OUT_DIR NAME...\n");
    return 1;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code ec;
  // A failure here is not reported at once; it shows when WriteWav cannot open its file.
  std::filesystem::create_directories(dir, ec);
  for (int i = 2; i < argc; ++i) {
    auto it = sounds.find(argv[i]);
    // Names are handled in order, so files written before an unknown name stay on disk.
    if (it == sounds.end()) {
      std::fprintf(stderr, "memoria-sfx: no sound named '%s'\n", argv[i]);
      return 1;
    }
    if (!WriteWav(dir / (it->first + ".wav"), it->second())) {
      std::fprintf(stderr, "memoria-sfx: cannot write %s\n", (dir / (it->first + ".wav")).string().c_str());
      return 1;
    }
  }
  return 0;
}
