#pragma once
// Position, rotation about the screen axis (degrees, counter-clockwise) and scale of an object,
// relative to its parent. World values are computed through the parent chain.
#include <string_view>
#include <vector>

#include "engine/Math.h"

namespace memoria {

class GameObject;

class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject& gameObject() const { return owner_; }
  Transform* parent() const { return parent_; }
  const std::vector<Transform*>& children() const { return children_; }
  std::size_t childCount() const { return children_.size(); }
  Transform* GetChild(std::size_t index) const { return index < children_.size() ? children_[index] : nullptr; }
  Transform* Find(std::string_view childPath) const;  // "a/b/c" below this transform

  // Keeps the world position, rotation and scale when worldPositionStays is true.
  void SetParent(Transform* newParent, bool worldPositionStays = true);
  bool IsChildOf(const Transform& other) const;

  Vec3 localPosition() const { return localPosition_; }
  void SetLocalPosition(Vec3 p) { localPosition_ = p; }
  float localRotation() const { return localRotation_; }
  void SetLocalRotation(float degrees) { localRotation_ = degrees; }
  Vec3 localScale() const { return localScale_; }
  void SetLocalScale(Vec3 s) { localScale_ = s; }

  Vec3 position() const;
  void SetPosition(Vec3 world);
  float rotation() const;  // world angle in degrees
  void SetRotation(float worldDegrees);
  Vec3 lossyScale() const;

  // Turns by degrees about the object's own pivot.
  void Rotate(float degrees) { localRotation_ += degrees; }
  // Turns by degrees about a world point (position and rotation both change).
  void RotateAround(Vec3 worldPoint, float degrees);

  Affine2D LocalMatrix() const;
  Affine2D LocalToWorld() const;
  Affine2D WorldToLocal() const { return LocalToWorld().Inverse(); }
  Vec3 TransformPoint(Vec3 local) const;
  Vec3 InverseTransformPoint(Vec3 world) const;

 private:
  float WorldZ() const;

  GameObject& owner_;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  Vec3 localPosition_;
  float localRotation_ = 0;
  Vec3 localScale_{1, 1, 1};
};

}  // namespace memoria
