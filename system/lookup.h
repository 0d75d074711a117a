// Small tables of facts keyed by an enumerator, read where a switch would only map values.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace fl {

// The value of the first row whose key is key, or fallback when no row has it.
template <typename Key, typename Value, size_t N>
constexpr Value Lookup(const std::pair<Key, Value> (&rows)[N], Key key,
                       std::type_identity_t<Value> fallback) {
  for (const auto& [k, v] : rows)
    if (k == key) return v;
  return fallback;
}

}  // namespace fl
