#include "json/containers.h"

#include <string_view>
#include <type_traits>
#include <utility>

namespace fennick::json {

bool peek_value(Parser& p, int& c) {
  c = p.peek_ws();
  if (c < 0) return p.fail_peek("EOF while parsing a value");
  return true;
}

namespace {

// The frame both kinds share: the opening bracket of the right kind, the depth, the separators
// (`next`: Parser::next_element or next_key), the closing bracket (`end`), the error's place.
// `body` reads one element or member.
template <class Body>
bool read_frame(Parser& p, char open, std::string_view expected,
                bool (Parser::*next)(bool& first, bool& done), bool (Parser::*end)(bool ok),
                const Body& body) {
  int c = 0;
  if (!peek_value(p, c)) return false;
  if (c != open) return p.fail_invalid_type(expected);
  if (!p.enter()) return false;
  p.eat();
  bool ok = true;
  bool first = true;
  for (;;) {
    bool done = false;
    if (!(p.*next)(first, done)) {
      ok = false;
      break;
    }
    if (done) break;
    if (!body()) {
      ok = false;
      break;
    }
  }
  p.leave();
  ok = (p.*end)(ok);
  if (!ok) p.place_error();
  return ok;
}

// A map's members, with keys read as std::string or as Text, and the key's span passed on.
template <class Key, class Entry>
bool read_map_with(Parser& p, const Entry& entry) {
  return read_frame(p, '{', "a map", &Parser::next_key, &Parser::end_map, [&] {
    KeySpan span;
    span.at = p.offset();
    p.eat();
    Key key;
    bool read_key = false;
    if constexpr (std::is_same_v<Key, Text>) {
      read_key = p.parse_text(key);
    } else {
      read_key = p.parse_string(key);
    }
    span.end = p.offset();
    return read_key && p.parse_colon() && entry(p, span, std::move(key));
  });
}

}  // namespace

bool read_sequence(Parser& p, bool (*element)(Parser&, void*), void* ctx) {
  return read_frame(p, '[', "a sequence", &Parser::next_element, &Parser::end_seq,
                    [&] { return element(p, ctx); });
}

bool read_map(Parser& p, bool (*entry)(Parser&, std::string&& key, void*), void* ctx) {
  return read_map_with<std::string>(
      p, [&](Parser& q, KeySpan, std::string&& key) { return entry(q, std::move(key), ctx); });
}

bool read_map(Parser& p, bool (*entry)(Parser&, Text&& key, void*), void* ctx) {
  return read_map_with<Text>(
      p, [&](Parser& q, KeySpan, Text&& key) { return entry(q, std::move(key), ctx); });
}

bool read_map_spans(Parser& p, bool (*entry)(Parser&, KeySpan span, std::string&& key, void*),
                    void* ctx) {
  return read_map_with<std::string>(p, [&](Parser& q, KeySpan span, std::string&& key) {
    return entry(q, span, std::move(key), ctx);
  });
}

}  // namespace fennick::json
