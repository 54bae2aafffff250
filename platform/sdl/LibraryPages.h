#pragma once
// Lets go of the resident pages of libraries used only now and then (the SVG rasteriser and what
// it pulls in): their code and read-only data stay in the system's file cache and come back on
// the next use, but the process no longer holds them while it does not draw.
#include <cstddef>
#include <string_view>
#include <vector>

namespace memoria::sdl {

// For each mapping of a file whose name starts with one of `names` (e.g. "librsvg-2.so") that is
// not writable and holds no private copies of its pages, drops the pages from this process.
// Mappings with private copies (relocated read-only data) are left alone: dropping those would
// lose their contents. Returns the KiB that were resident in the mappings let go.
std::size_t ReleaseLibraryPages(const std::vector<std::string_view>& names);

}  // namespace memoria::sdl
