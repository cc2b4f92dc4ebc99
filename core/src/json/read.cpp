/*
 * Reads typed values from a Parser: strings, booleans, integers checked against their width,
 * floats, timestamps, enums and records. Each reader looks at the next value and rejects the wrong
 * kind with an invalid-type error; otherwise it consumes the value. RecordSpec and EnumSpec build
 * their "expected ..." message texts once, when the table is made. A record is read either from an
 * array of fields in table order or from an object keyed by field name. Its record-level errors
 * are recorded unplaced, and read_record places them once the closing bracket has been consumed.
 */
#include "json/read.h"

#include <limits>
#include <stdexcept>

#include "text/display.h"

namespace fennick::json {

RecordSpec::RecordSpec(std::string_view name, std::initializer_list<FieldSpec> field_list)
    : fields(field_list) {
  // The limit matches read_record_fields_map, which tracks the fields it has seen as bits of one
  // 64-bit mask.
  if (fields.size() > 64)
    throw std::logic_error("record " + std::string(name) + ": too many fields");
  // Optional rules hold their "none" in a std::optional member; the other rules never do.
  for (const FieldSpec& f : fields) {
    // A member declared std::optional must have an optional rule, and the reverse; a mismatch is
    // caught here when the table is built rather than when a record is read.
    bool optional_rule = f.presence == kOptional || f.presence == kOptionalDefaulted;
    if (optional_rule != f.member_is_optional) {
      throw std::logic_error("record " + std::string(name) + " field `" + std::string(f.key) +
                             "`: presence rule does not fit the member type");
    }
  }
  // For a record named "Point" with 2 fields: expecting is "struct Point", length_expecting is
  // "struct Point with 2 elements"; with one field it ends "with 1 element".
  expecting = "struct ";
  expecting += name;
  length_expecting = expecting + " with " + std::to_string(fields.size()) +
                     (fields.size() == 1 ? " element" : " elements");
}

EnumSpec::EnumSpec(std::initializer_list<std::string_view> wire_list) : wire(wire_list) {
  auto quoted = [](std::string_view w) { return "`" + std::string(w) + "`"; };
  // Three or more variants `a`,`b`,`c` give "expected one of `a`, `b`, `c`"; two give "expected
  // `a` or `b`".
  if (wire.empty()) {
    expected_list = "there are no variants";
  } else if (wire.size() == 1) {
    expected_list = "expected " + quoted(wire[0]);
  } else if (wire.size() == 2) {
    expected_list = "expected " + quoted(wire[0]) + " or " + quoted(wire[1]);
  } else {
    expected_list = "expected one of ";
    for (std::size_t i = 0; i < wire.size(); ++i) {
      if (i > 0) expected_list += ", ";
      expected_list += quoted(wire[i]);
    }
  }
}

namespace {

// An integer field of the given width: in range, or "invalid value"; a floating-point number is
// an invalid type even when whole.
bool read_integer(Parser& p, std::string_view width, std::int64_t min, std::uint64_t max,
                  Number& n) {
  int c = 0;
  if (!peek_value(p, c)) return false;
  // A string, literal or bracket here is reported as an invalid type, not a number error.
  if (!Parser::starts_number(c)) return p.fail_invalid_type(width);
  if (!p.parse_signed_number(c, n)) return false;
  std::string expected = ", expected ";
  expected += width;
  // Only the kind that the number actually has is checked against its bound. For read_u8, 300 is
  // kUnsigned above 255, and -1 is kNegative below 0; both fail as "invalid value: ..., expected
  // u8".
  switch (n.kind) {
    case Number::Kind::kUnsigned:
      if (n.u > max) return p.fail_here("invalid value: " + describe_number(n) + expected);
      return true;
    case Number::Kind::kNegative:
      if (n.i < min) return p.fail_here("invalid value: " + describe_number(n) + expected);
      return true;
    case Number::Kind::kFloat:
      break;
  }
  // A whole float such as 2.0 still arrives as kFloat and is refused; the error stands after the
  // number, the byte last consumed.
  return p.fail_here("invalid type: " + describe_number(n) + expected);
}


}  // namespace

bool read_string(Parser& p, std::string& out) {
  int c = 0;
  if (!peek_value(p, c)) return false;
  if (c != '"') return p.fail_invalid_type("a string");
  p.eat();
  return p.parse_string(out);
}

bool read_text(Parser& p, Text& out) {
  int c = 0;
  if (!peek_value(p, c)) return false;
  if (c != '"') return p.fail_invalid_type("a string");
  p.eat();
  return p.parse_text(out);
}

bool read_bool(Parser& p, bool& out) {
  int c = 0;
  if (!peek_value(p, c)) return false;
  if (c == 't') {
    p.eat();
    out = true;
    return p.parse_ident("rue");
  }
  if (c == 'f') {
    p.eat();
    out = false;
    return p.parse_ident("alse");
  }
  return p.fail_invalid_type("a boolean");
}

bool read_u8(Parser& p, std::uint8_t& out) {
  Number n;
  if (!read_integer(p, "u8", 0, std::numeric_limits<std::uint8_t>::max(), n)) return false;
  out = static_cast<std::uint8_t>(n.u);
  return true;
}

bool read_u32(Parser& p, std::uint32_t& out) {
  Number n;
  if (!read_integer(p, "u32", 0, std::numeric_limits<std::uint32_t>::max(), n)) return false;
  out = static_cast<std::uint32_t>(n.u);
  return true;
}

bool read_u64(Parser& p, std::uint64_t& out) {
  Number n;
  if (!read_integer(p, "u64", 0, std::numeric_limits<std::uint64_t>::max(), n)) return false;
  out = n.u;
  return true;
}

bool read_i32(Parser& p, std::int32_t& out) {
  Number n;
  if (!read_integer(p, "i32", std::numeric_limits<std::int32_t>::min(),
                    std::numeric_limits<std::int32_t>::max(), n)) {
    return false;
  }
  // read_integer has already checked the range, so either cast keeps the value.
  out = n.kind == Number::Kind::kUnsigned ? static_cast<std::int32_t>(n.u)
                                          : static_cast<std::int32_t>(n.i);
  return true;
}

bool read_f64(Parser& p, double& out) {
  int c = 0;
  if (!peek_value(p, c)) return false;
  Number n;
  if (!Parser::starts_number(c)) return p.fail_invalid_type("f64");
  if (!p.parse_signed_number(c, n)) return false;
  switch (n.kind) {
    // Every number kind is accepted; an integer beyond 2^53 is rounded to the nearest double.
    case Number::Kind::kUnsigned:
      out = static_cast<double>(n.u);
      break;
    case Number::Kind::kNegative:
      out = static_cast<double>(n.i);
      break;
    case Number::Kind::kFloat:
      out = n.f;
      break;
  }
  return true;
}

bool read_timestamp(Parser& p, text::Timestamp& out) {
  int c = 0;
  if (!peek_value(p, c)) return false;
  if (c != '"') return p.fail_invalid_type("an RFC 3339 formatted date and time string");
  p.eat();
  std::string s;
  if (!p.parse_string(s)) return false;
  auto parsed = text::parse_rfc3339(s);
  // The date parser's own message is used, placed after the closing quote.
  if (!parsed) return p.fail_here(parsed.error());
  out = *parsed;
  return true;
}

bool read_enum(Parser& p, const EnumSpec& table, std::size_t& index) {
  // Linear search of the wire names; a miss records "unknown variant" followed by the table's
  // expected_list.
  auto match = [&](const std::string& s) {
    for (std::size_t i = 0; i < table.wire.size(); ++i) {
      if (table.wire[i] == s) {
        index = i;
        return true;
      }
    }
    return p.fail_here("unknown variant `" + text::shown_value(s) + "`, " + table.expected_list);
  };
  // Two forms are accepted: a bare string, or an object holding one member whose value is null.
  int c = p.peek_ws();
  if (c == '"') {
    p.eat();
    std::string s;
    return p.parse_string(s) && match(s);
  }
  if (c < 0) return p.fail_peek("EOF while parsing a value");
  if (c != '{') return p.fail_peek("expected value");
  // The tagged form: one member whose key is the variant and whose value is null.
  if (!p.enter()) return false;
  p.eat();
  int k = 0;
  if (!peek_value(p, k)) return false;
  if (k != '"') return p.fail_invalid_type("variant identifier");
  p.eat();
  std::string s;
  if (!p.parse_string(s) || !match(s) || !p.parse_colon()) return false;
  int v = 0;
  if (!peek_value(p, v)) return false;
  if (v != 'n') return p.fail_invalid_type("unit");
  p.eat();
  if (!p.parse_ident("ull")) return false;
  p.leave();
  // Only one member is allowed; a comma or a second key here gives "expected value".
  int end = p.peek_ws();
  if (end == '}') {
    p.eat();
    return true;
  }
  if (end >= 0) return p.fail_here("expected value");
  return p.fail_here("EOF while parsing an object");
}

namespace {

// Fields are read in table order. Example: with three fields where only the last is defaulted,
// [1,2] ends at i=2 and succeeds, but [1] gives "invalid length 1, expected struct X with 3
// elements".
bool read_record_fields_seq(Parser& p, const RecordSpec& table, void* record) {
  bool first = true;
  const std::size_t n = table.fields.size();
  for (std::size_t i = 0; i < n; ++i) {
    bool done = false;
    if (!p.next_element(first, done)) return false;
    if (done) {
      // The array may end before defaulted fields only.
      for (std::size_t j = i; j < n; ++j) {
        Presence rule = table.fields[j].presence;
        if (rule != kDefaulted && rule != kOptionalDefaulted) {
          // Recorded unplaced; read_record places the error after end_seq has consumed the closing
          // bracket.
          return p.fail_unplaced("invalid length " + std::to_string(j) + ", expected " +
                                 table.length_expecting);
        }
      }
      return true;
    }
    if (!table.fields[i].read(p, record)) return false;
  }
  return true;
}

// Keys are matched by linear search. Unknown keys have their values skipped, and repeats of them
// pass. A repeat of a known key is an error.
bool read_record_fields_map(Parser& p, const RecordSpec& table, void* record) {
  const std::size_t n = table.fields.size();
  std::uint64_t seen_mask = 0;  // tables hold at most 64 fields (checked when built)
  auto seen = [&](std::size_t i) { return (seen_mask >> i) & 1U; };
  bool first = true;
  std::string key;
  for (;;) {
    bool done = false;
    if (!p.next_key(first, done)) return false;
    if (done) break;
    p.eat();
    if (!p.parse_string(key)) return false;
    std::size_t index = n;
    for (std::size_t i = 0; i < n; ++i) {
      if (table.fields[i].key == key) {
        index = i;
        break;
      }
    }
    // The duplicate is caught before the colon and its value are read.
    if (index < n && seen(index)) return p.fail_unplaced("duplicate field `" + key + "`");
    if (!p.parse_colon()) return false;
    if (index == n) {
      if (!p.ignore_value()) return false;
      continue;
    }
    seen_mask |= std::uint64_t{1} << index;
    if (!table.fields[index].read(p, record)) return false;
  }
  // Only kRequired fields must have appeared; fields with other rules keep what the record held
  // before the read.
  for (std::size_t i = 0; i < n; ++i) {
    if (!seen(i) && table.fields[i].presence == kRequired) {
      return p.fail_unplaced("missing field `" + std::string(table.fields[i].key) + "`");
    }
  }
  return true;
}

}  // namespace

bool read_record(Parser& p, const RecordSpec& table, void* record) {
  int c = 0;
  if (!peek_value(p, c)) return false;
  bool ok = false;
  // enter happens before the bracket is eaten and leave before end_seq. When the fields failed,
  // end_seq still consumes the closing bytes without recording a second error.
  if (c == '[') {
    if (!p.enter()) return false;
    p.eat();
    ok = read_record_fields_seq(p, table, record);
    p.leave();
    ok = p.end_seq(ok);
  } else if (c == '{') {
    if (!p.enter()) return false;
    p.eat();
    ok = read_record_fields_map(p, table, record);
    p.leave();
    ok = p.end_map(ok);
  } else {
    return p.fail_invalid_type(table.expecting);
  }
  // An unplaced record-level error is placed at the byte last consumed, after the closing bracket;
  // an error that is already placed is unaffected.
  if (!ok) p.place_error();
  return ok;
}

}  // namespace fennick::json
