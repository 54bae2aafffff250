#pragma once
// 2D box colliders and a point ray cast. Boxes follow their object's position, rotation and scale.
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"

namespace memoria {

class BoxCollider2D : public Component {
 public:
  Vec2 size{1, 1};  // local units
  Vec2 offset;
  bool ContainsWorldPoint(Vec2 world) const;
};

struct RaycastHit2D {
  BoxCollider2D* collider = nullptr;
  explicit operator bool() const { return collider != nullptr; }
};

class Physics2D {
 public:
  // A ray of zero direction hits the boxes that contain the point; the topmost (nearest the
  // camera: lowest z, then the most recently created) wins. Inactive objects are skipped.
  static RaycastHit2D Raycast(Engine& engine, Vec2 origin, Vec2 direction = {0, 0});
  static std::vector<BoxCollider2D*> OverlapPointAll(Engine& engine, Vec2 point);
};

}  // namespace memoria
