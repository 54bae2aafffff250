/*
 * Finds the boxes under a world point and picks one of them. Raycast takes its candidates from
 * OverlapPointAll, which has each box test the point in its own local space, and keeps the one
 * with the lowest z.
 */
#include "engine/Physics2D.h"

#include <cmath>

#include "engine/Engine.h"

namespace memoria {

bool BoxCollider2D::ContainsWorldPoint(Vec2 world) const {
  const Affine2D toWorld = transform().LocalToWorld();
  // Inverse returns the identity for such a map, so without this check the world point would be
  // compared as if it were local.
  if (std::fabs(toWorld.Determinant()) < 1e-12f) return false;  // squashed flat: covers nothing
  const Vec2 local = toWorld.Inverse().Apply(world);
  // Edges count as inside: size.x 2 with offset.x 1 covers local x from 0 to 2.
  return std::fabs(local.x - offset.x) <= size.x / 2 && std::fabs(local.y - offset.y) <= size.y / 2;
}

std::vector<BoxCollider2D*> Physics2D::OverlapPointAll(Engine& engine, Vec2 point) {
  std::vector<BoxCollider2D*> hits;
  for (BoxCollider2D* box : engine.FindObjectsOfType<BoxCollider2D>())
    if (box->ContainsWorldPoint(point)) hits.push_back(box);
  return hits;
}

RaycastHit2D Physics2D::Raycast(Engine& engine, Vec2 origin, Vec2 direction) {
  RaycastHit2D best;
  float bestZ = 0;
  if (direction.x != 0 || direction.y != 0) {
    // Only point casts are needed by the game; a directed cast would march along the ray.
    return best;
  }
  for (BoxCollider2D* box : OverlapPointAll(engine, origin)) {
    const float z = box->transform().position().z;
    // With <=, the later box in the list wins when two share the same z.
    if (!best || z <= bestZ) {
      best.collider = box;
      bestZ = z;
    }
  }
  return best;
}

}  // namespace memoria
