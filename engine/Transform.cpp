/*
 * Computes world position, rotation and scale on demand by walking from a transform up its parent
 * chain. Nothing is cached, so a change to local values shows in the descendants at their next
 * read. World setters go the other way and undo the parent's transform to get local values.
 * SetParent changes both the parent pointer and the child lists, which keeps the two in step.
 */
#include "engine/Transform.h"

#include <algorithm>
#include <string>

#include "engine/GameObject.h"

namespace memoria {

// Takes one name per round: "a/b" looks for a child "a", then for "b" below it. The first child
// with a matching name wins, with no return to a later namesake. An empty path gives this
// transform itself.
Transform* Transform::Find(std::string_view childPath) const {
  const Transform* current = this;
  while (!childPath.empty() && current) {
    const auto slash = childPath.find('/');
    const std::string_view part = childPath.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* child : current->children_)
      if (child->gameObject().name() == part) {
        next = child;
        break;
      }
    current = next;
    childPath = slash == std::string_view::npos ? std::string_view{} : childPath.substr(slash + 1);
  }
  return const_cast<Transform*>(current);
}

// A transform counts as its own child here, so SetParent also refuses to make one its own parent.
bool Transform::IsChildOf(const Transform& other) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == &other) return true;
  return false;
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
  if (newParent == parent_) return;
  if (newParent && newParent->IsChildOf(*this)) return;  // would make a cycle
  // World values must be read before parent_ changes, since they are computed through the old
  // chain.
  const Vec3 worldPos = position();
  const float worldRot = rotation();
  const Vec3 worldScale = lossyScale();
  if (parent_) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  parent_ = newParent;
  if (parent_) parent_->children_.push_back(this);
  if (worldPositionStays) {
    SetPosition(worldPos);
    SetRotation(worldRot);
    const Vec3 parentScale = parent_ ? parent_->lossyScale() : Vec3{1, 1, 1};
    // A zero parent scale cannot be undone, so the world value is then kept as the local one.
    auto divide = [](float a, float b) { return b == 0 ? a : a / b; };
    localScale_ = {divide(worldScale.x, parentScale.x), divide(worldScale.y, parentScale.y),
                   divide(worldScale.z, parentScale.z)};
  }
}

Affine2D Transform::LocalMatrix() const {
  return Affine2D::TRS(localPosition_.xy(), localRotation_, {localScale_.x, localScale_.y});
}

Affine2D Transform::LocalToWorld() const {
  Affine2D m = LocalMatrix();
  for (const Transform* p = parent_; p; p = p->parent_) m = p->LocalMatrix() * m;
  return m;
}

float Transform::WorldZ() const {
  float z = localPosition_.z;
  for (const Transform* p = parent_; p; p = p->parent_) z = p->localPosition_.z + p->localScale_.z * z;
  return z;
}

Vec3 Transform::position() const {
  const Vec2 p = parent_ ? parent_->LocalToWorld().Apply(localPosition_.xy()) : localPosition_.xy();
  return {p.x, p.y, WorldZ()};
}

void Transform::SetPosition(Vec3 world) {
  if (!parent_) {
    localPosition_ = world;
    return;
  }
  const Vec2 local = parent_->WorldToLocal().Apply(world.xy());
  const float pz = parent_->WorldZ();
  const float sz = parent_->lossyScale().z;
  // Reverses WorldZ: with a parent at z 5 and z scale 2, world z 11 is stored as (11 - 5) / 2 = 3.
  localPosition_ = {local.x, local.y, sz == 0 ? world.z - pz : (world.z - pz) / sz};
}

float Transform::rotation() const {
  float r = localRotation_;
  for (const Transform* p = parent_; p; p = p->parent_) r += p->localRotation_;
  return r;
}

void Transform::SetRotation(float worldDegrees) {
  localRotation_ = worldDegrees - (parent_ ? parent_->rotation() : 0.0f);
}

Vec3 Transform::lossyScale() const {
  Vec3 s = localScale_;
  for (const Transform* p = parent_; p; p = p->parent_)
    s = {s.x * p->localScale_.x, s.y * p->localScale_.y, s.z * p->localScale_.z};
  return s;
}

void Transform::RotateAround(Vec3 worldPoint, float degrees) {
  const Vec3 pos = position();
  const Vec2 offset = pos.xy() - worldPoint.xy();
  const Vec2 turned = Affine2D::Rotation(degrees).ApplyVector(offset);
  SetPosition({worldPoint.x + turned.x, worldPoint.y + turned.y, pos.z});
  localRotation_ += degrees;
}

Vec3 Transform::TransformPoint(Vec3 local) const {
  const Vec2 p = LocalToWorld().Apply(local.xy());
  return {p.x, p.y, WorldZ() + local.z};
}

Vec3 Transform::InverseTransformPoint(Vec3 world) const {
  const Vec2 p = WorldToLocal().Apply(world.xy());
  return {p.x, p.y, world.z - WorldZ()};
}

}  // namespace memoria
