#include "json/containers.h"

#include <type_traits>
#include <utility>

namespace fennick::json {

bool peek_value(Parser& p, int& c) {
  c = p.peek_ws();
  if (c < 0) return p.fail_peek("EOF while parsing a value");
  return true;
}

bool read_sequence(Parser& p, bool (*element)(Parser&, void*), void* ctx) {
  int c = 0;
  if (!peek_value(p, c)) return false;
  if (c != '[') return p.fail_invalid_type("a sequence");
  if (!p.enter()) return false;
  p.eat();
  bool ok = true;
  bool first = true;
  for (;;) {
    bool done = false;
    if (!p.next_element(first, done)) {
      ok = false;
      break;
    }
    if (done) break;
    if (!element(p, ctx)) {
      ok = false;
      break;
    }
  }
  p.leave();
  ok = p.end_seq(ok);
  if (!ok) p.place_error();
  return ok;
}

namespace {

// The frame of a map, with keys read as std::string or as Text, and the key's span passed on
// when the entry asks for it.
template <class Key, class Entry>
bool read_map_with(Parser& p, const Entry& entry) {
  int c = 0;
  if (!peek_value(p, c)) return false;
  if (c != '{') return p.fail_invalid_type("a map");
  if (!p.enter()) return false;
  p.eat();
  bool ok = true;
  bool first = true;
  for (;;) {
    bool done = false;
    if (!p.next_key(first, done)) {
      ok = false;
      break;
    }
    if (done) break;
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
    if (!read_key || !p.parse_colon() || !entry(p, span, std::move(key))) {
      ok = false;
      break;
    }
  }
  p.leave();
  ok = p.end_map(ok);
  if (!ok) p.place_error();
  return ok;
}

}  // namespace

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
