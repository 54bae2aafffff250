/*
 * Lookups over the object table and class layouts, plus the two ways to add objects. A failed
 * lookup gives nullptr or nullopt instead of throwing, so callers can chain Member and Deref and
 * test the result.
 */
#include "data/nrbf/Model.h"

#include <algorithm>

namespace memoria::nrbf {

std::optional<std::size_t> ClassLayout::IndexOf(std::string_view member) const {
  for (std::size_t i = 0; i < memberNames.size(); ++i)
    if (memberNames[i] == member) return i;
  return std::nullopt;
}

const Value* Object::Member(std::string_view name) const {
  if (kind != ObjectKind::Class || !layout) return nullptr;
  const auto index = layout->IndexOf(name);
  if (!index || *index >= values.size()) return nullptr;
  return &values[*index];
}

const Object* Document::Find(std::int32_t id) const {
  const auto it = objects.find(id);
  return it == objects.end() ? nullptr : &it->second;
}

const Object* Document::Deref(const Value& value) const {
  const Ref* ref = std::get_if<Ref>(&value);
  return ref ? Find(ref->id) : nullptr;
}

std::int32_t Document::Add(Object object) {
  // The map is sorted, so its last key is the highest id. If that is -3, max lifts the result from
  // -2 to 1.
  const std::int32_t id = objects.empty() ? 1 : std::max(objects.rbegin()->first + 1, 1);
  objects.emplace(id, std::move(object));
  return id;
}

std::int32_t Document::AddString(std::string text) {
  Object object;
  object.kind = ObjectKind::String;
  object.text = std::move(text);
  return Add(std::move(object));
}

}  // namespace memoria::nrbf
