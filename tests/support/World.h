#pragma once
// A fresh headless world for a test: engine, backend, frame stepping and a data folder.
#include <filesystem>

#include "engine/Engine.h"
#include "platform/headless/HeadlessBackend.h"
#include "support/TempDir.h"

namespace memoria::testing {

struct World {
  explicit World(Vec2 screen = {1080, 1920}, std::vector<std::filesystem::path> resourceRoots = {})
      : folder(MakeTempDir()),
        backend(screen),
        engine(backend, EngineOptions{folder / "data", std::move(resourceRoots), 1234}),
        run(engine, backend, 0.1) {}

  // An empty scene to create objects in.
  void OpenEmptyScene(const std::string& name = "Test") {
    if (!engine.scenes().Has(name)) engine.scenes().Register(name, {nullptr, {}});
    engine.scenes().Open(name);
  }

  std::filesystem::path folder;
  HeadlessBackend backend;
  Engine engine;
  HeadlessRunner run;
};

}  // namespace memoria::testing
