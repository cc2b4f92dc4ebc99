/*
 * Reads one JSON value into a Value tree: read_value_limited picks the kind from the next byte and
 * recurses into arrays and objects through read_sequence and read_map, passing the nesting level
 * in a frame. Containers at or past keep_levels are checked with ignore_value and stored as null.
 * parse_value and parse_value_pruned read a whole document, then require end_document, placing the
 * error before taking it on failure.
 */
#include "json/read_value.h"

#include <limits>
#include <string>
#include <utility>

#include "json/containers.h"

namespace fennick::json {

namespace {

// `level` counts the containers that enclose this value; the root is at 0.
bool read_value_limited(Parser& p, Value& out, std::size_t level, std::size_t keep_levels) {
  int c = 0;
  if (!peek_value(p, c)) return false;
  switch (c) {
    case 'n':
      p.eat();
      out = Value::null();
      return p.parse_ident("ull");
    case 't':
      p.eat();
      out = Value::boolean(true);
      return p.parse_ident("rue");
    case 'f':
      p.eat();
      out = Value::boolean(false);
      return p.parse_ident("alse");
    case '"': {
      p.eat();
      std::string s;
      if (!p.parse_string(s)) return false;
      out = Value::string(std::move(s));
      return true;
    }
    case '[':
    case '{': {
      // With keep_levels 1, a root array is read at level 0, and each array inside it, seen at
      // level 1, becomes null.
      if (level >= keep_levels) {
        out = Value::null();
        return p.ignore_value();
      }
      // The same frames as lists and maps of records; the nested values carry the level on.
      struct Nested {
        Value::Array items;
        Value::Object members;
        std::size_t level;
        std::size_t keep_levels;
      } nested{{}, {}, level + 1, keep_levels};
      if (c == '[') {
        const bool ok = read_sequence(
            p,
            [](Parser& q, void* ctx) {
              auto& n = *static_cast<Nested*>(ctx);
              n.items.emplace_back();
              return read_value_limited(q, n.items.back(), n.level, n.keep_levels);
            },
            &nested);
        // Elements read before a failure are still stored in `out`, along with the failing result.
        out = Value::array(std::move(nested.items));
        return ok;
      }
      const bool ok = read_map(
          p,
          [](Parser& q, std::string&& key, void* ctx) {
            auto& n = *static_cast<Nested*>(ctx);
            Value member;
            if (!read_value_limited(q, member, n.level, n.keep_levels)) return false;
            // A repeated key keeps its last value.
            n.members.insert_or_assign(std::move(key), std::move(member));
            return true;
          },
          &nested);
      out = Value::object(std::move(nested.members));
      return ok;
    }
    default:
      break;
  }
  Number n;
  // Only a number can start here; any other byte fails at the peeked position.
  if (!Parser::starts_number(c)) return p.fail_peek("expected value");
  if (!p.parse_signed_number(c, n)) return false;
  // Non-negative integers, negative integers and other numbers each get their own Value kind.
  switch (n.kind) {
    case Number::Kind::kUnsigned:
      out = Value::unsigned_integer(n.u);
      break;
    case Number::Kind::kNegative:
      out = Value::signed_integer(n.i);
      break;
    case Number::Kind::kFloat:
      out = Value::floating(n.f);
      break;
  }
  return true;
}

}  // namespace

bool read_value(Parser& p, Value& out) {
  // The parser's depth limit bounds the nesting; no level is pruned.
  return read_value_limited(p, out, 0, std::numeric_limits<std::size_t>::max());
}

Result<Value, Error> parse_value(std::string_view input) {
  Parser p(input);
  Value out;
  if (!read_value(p, out) || !p.end_document()) {
    p.place_error();
    return Err(p.take_error());
  }
  return out;
}

Result<Value, Error> parse_value_pruned(std::string_view input, std::size_t keep_levels) {
  Parser p(input);
  p.disable_depth_limit();
  Value out;
  if (!read_value_limited(p, out, 0, keep_levels) || !p.end_document()) {
    p.place_error();
    return Err(p.take_error());
  }
  return out;
}

}  // namespace fennick::json
