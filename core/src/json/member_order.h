#pragma once
// What reading learns about the objects of a free-form value kept as text, so that its compact
// form is written in one forward pass however often it is written: for every object whose member
// names do not strictly ascend (out of order, or a name repeated), where it starts and its
// members in the order the compact form writes them (by name, the last of each name only).
// Objects already in order are not listed: they are written as they stand.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "json/parser.h"

namespace fennick::json {

// Offsets count from the value's first byte.
template <class Offset>
struct OrderTable {
  struct Object {
    Offset start;  // its "{"
    Offset first;  // its first entry in `members`
    Offset count;
  };
  std::vector<Object> objects;  // ascending start
  std::vector<Offset> members;  // keys (their opening quote) in writing order, object by object

  // The object whose "{" stands at `start`, or null when it is written as it stands.
  const Object* find(std::size_t start) const {
    const auto it = std::lower_bound(
        objects.begin(), objects.end(), start,
        [](const Object& object, std::size_t at) { return object.start < at; });
    return it != objects.end() && it->start == start ? &*it : nullptr;
  }
};

// Offsets of 32 bits while the value fits them (with room for the names it decodes while
// learning), else 64: the table of an ordinary value costs 4 bytes a member.
struct MemberOrder {
  std::variant<OrderTable<std::uint32_t>, OrderTable<std::uint64_t>> table;
  const char* origin = nullptr;  // the value's first byte in the text that keeps it
};

// Reads one free-form value at the parser's position with exactly the checks, messages and
// positions of the tree reader (depth limit, UTF-8 of strings and keys, number range), building
// nothing but its member order. `begin` receives the offset of the value's first byte; `order`
// stays null when every object of the value is already in order. With `map_only`, the value must
// be an object, read as a map of free-form values is read ("invalid type: ..., expected a map").
bool learn_member_order(Parser& p, bool map_only, std::size_t& begin,
                        std::unique_ptr<MemberOrder>& order);

}  // namespace fennick::json
