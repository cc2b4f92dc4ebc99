#include "json/raw_value.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <variant>

#include "json/read_value.h"
#include "json/writer.h"

namespace fennick::json {
namespace {

// The text was checked when it was read: a step that fails here is a broken invariant.
void must(bool ok) {
  if (!ok) throw std::logic_error("free-form value text no longer reads");
}

// One forward pass over checked text writing its compact form. Objects whose names already
// ascend are written as they stand; the others member by member in the order that reading
// learnt, so that every byte is read once and nothing is sorted, at any depth. The text was
// checked, so the structure is walked directly; only escapes and unusual numbers go through the
// parser.
template <class Offset>
class CompactWriter {
 public:
  // `order` lists the objects of the value that `text` belongs to; `base` is where `text` starts
  // in that value.
  CompactWriter(std::string_view text, const OrderTable<Offset>* order, std::size_t base,
                Output& out)
      : text_(text), p_(text), order_(order), base_(base), out_(out) {
    p_.disable_depth_limit();
  }

  void value() {
    const char c = next();
    switch (c) {
      case 'n':
        literal("null");
        return;
      case 't':
        literal("true");
        return;
      case 'f':
        literal("false");
        return;
      case '"':
        string();
        return;
      case '[':
        array();
        return;
      case '{':
        object();
        return;
      default:
        number(c);
    }
  }

 private:
  // The next byte that is not a blank; checked text always has one where this is asked.
  char next() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return c;
      ++pos_;
    }
    must(false);
    return 0;
  }

  // The byte `c` comes next, and is passed.
  void expect(char c) {
    must(next() == c);
    ++pos_;
  }

  void literal(std::string_view word) {
    must(text_.substr(pos_, word.size()) == word);
    out_ += word;
    pos_ += word.size();
  }

  // A string without escapes is written as it stands: checked text holds no raw quote,
  // backslash or control character inside a string, which are all the writer escapes.
  void string() {
    const char* body = text_.data() + pos_ + 1;
    const std::size_t rest = text_.size() - pos_ - 1;
    const auto* quote = static_cast<const char*>(std::memchr(body, '"', rest));
    if (quote != nullptr &&
        std::memchr(body, '\\', static_cast<std::size_t>(quote - body)) == nullptr) {
      const std::size_t end = static_cast<std::size_t>(quote - text_.data()) + 1;
      out_ += text_.substr(pos_, end - pos_);
      pos_ = end;
      return;
    }
    p_.seek(pos_ + 1);
    must(p_.parse_string(scratch_));
    pos_ = p_.offset();
    write_string(out_, scratch_);
  }

  // An integer of up to 18 digits is written as it stands (checked text has no leading zeros);
  // "-0", longer integers, fractions and exponents are converted as the tree converts them.
  void number(char c) {
    const std::size_t start = pos_;
    const std::size_t digits = start + (c == '-' ? 1 : 0);
    std::size_t end = digits;
    while (end < text_.size() && text_[end] >= '0' && text_[end] <= '9') ++end;
    const bool integer =
        end == text_.size() || (text_[end] != '.' && text_[end] != 'e' && text_[end] != 'E');
    if (integer && end - digits <= 18 && !(c == '-' && text_[digits] == '0')) {
      // Most numbers are a few digits: byte by byte costs less than a copy call.
      for (; pos_ < end; ++pos_) out_ += text_[pos_];
      return;
    }
    Number n;
    p_.seek(start);
    must(p_.parse_signed_number(c, n));
    pos_ = p_.offset();
    switch (n.kind) {
      case Number::Kind::kUnsigned:
        write_u64(out_, n.u);
        return;
      case Number::Kind::kNegative:
        write_i64(out_, n.i);
        return;
      case Number::Kind::kFloat:
        write_f64(out_, n.f);
        return;
    }
  }

  void array() {
    ++pos_;
    out_ += '[';
    if (next() != ']') {
      for (;;) {
        value();
        if (next() != ',') break;
        ++pos_;
        out_ += ',';
      }
    }
    expect(']');
    out_ += ']';
  }

  void object() {
    const auto* learnt = order_ != nullptr ? order_->find(base_ + pos_) : nullptr;
    if (learnt != nullptr) {
      write_learnt(*learnt);
    } else {
      write_in_order();
    }
  }

  void member() {
    string();
    expect(':');
    out_ += ':';
    value();
  }

  void write_in_order() {
    ++pos_;
    out_ += '{';
    if (next() != '}') {
      for (;;) {
        must(next() == '"');
        member();
        if (next() != ',') break;
        ++pos_;
        out_ += ',';
      }
    }
    expect('}');
    out_ += '}';
  }

  // The last member written in the text is always written (it is the last of its name), so the
  // furthest place reached is where the closing bracket follows.
  void write_learnt(const typename OrderTable<Offset>::Object& object) {
    ++pos_;
    out_ += '{';
    std::size_t furthest = pos_;
    for (std::size_t k = 0; k < object.count; ++k) {
      if (k > 0) out_ += ',';
      pos_ = static_cast<std::size_t>(order_->members[object.first + k]) - base_;
      must(pos_ < text_.size() && text_[pos_] == '"');
      member();
      furthest = std::max(furthest, pos_);
    }
    pos_ = furthest;
    expect('}');
    out_ += '}';
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  Parser p_;  // for escapes and numbers that are not written as they stand
  const OrderTable<Offset>* order_;
  std::size_t base_;
  Output& out_;
  std::string scratch_;
};

std::string compact_text(const RawValue& v) {
  std::string out;
  write_raw_value(out, v);
  return out;
}

}  // namespace

RawValue::RawValue(const Value& value) : compact_(true) {
  std::string text;
  write_value(text, value);
  text_ = Text(std::move(text));
}

RawValue RawValue::of_checked_text(Text text, std::unique_ptr<MemberOrder> order) {
  RawValue v;
  v.text_ = std::move(text);
  if (order != nullptr) {
    order->origin = v.text_.data();
    v.order_ = std::move(order);
  }
  return v;
}

Value RawValue::to_value() const {
  auto parsed = parse_value(text());
  if (!parsed) throw std::logic_error("free-form value text no longer reads");
  return std::move(parsed).value();
}

RawValue RawValue::part(std::string_view slice) const {
  RawValue v;
  v.text_ = Text::view_of(text_, slice);
  v.order_ = order_;
  v.compact_ = compact_;
  return v;
}

void RawValue::for_each_member(const std::function<void(std::string_view, RawValue)>& visit) const {
  if (!is_object()) return;
  Parser p(text());
  p.disable_depth_limit();
  p.eat();
  std::string name;
  bool first = true;
  for (;;) {
    bool done = false;
    must(p.next_key(first, done));
    if (done) return;
    p.eat();
    must(p.parse_string(name));
    must(p.parse_colon());
    p.peek_ws();
    const std::size_t begin = p.offset();
    must(p.ignore_value());
    visit(name, part(text().substr(begin, p.offset() - begin)));
  }
}

void RawValue::for_each_element(const std::function<void(RawValue)>& visit) const {
  if (!is_array()) return;
  Parser p(text());
  p.disable_depth_limit();
  p.eat();
  bool first = true;
  for (;;) {
    bool done = false;
    must(p.next_element(first, done));
    if (done) return;
    const std::size_t begin = p.offset();
    must(p.ignore_value());
    visit(part(text().substr(begin, p.offset() - begin)));
  }
}

std::optional<RawValue> RawValue::get(std::string_view key) const {
  std::optional<RawValue> found;
  for_each_member([&](std::string_view name, RawValue member) {
    if (name == key) found = std::move(member);
  });
  return found;
}

std::optional<std::string> RawValue::as_string() const {
  if (text().front() != '"') return std::nullopt;
  Parser p(text());
  p.eat();
  std::string out;
  if (!p.parse_string(out)) return std::nullopt;
  return out;
}

std::optional<std::uint64_t> RawValue::as_u64() const {
  const char c = text().front();
  if (c < '0' || c > '9') return std::nullopt;
  Parser p(text());
  Number n;
  if (!p.parse_number(true, n) || n.kind != Number::Kind::kUnsigned) return std::nullopt;
  return n.u;
}

bool operator==(const RawValue& a, const RawValue& b) {
  if (a.compact_ && b.compact_) return a.text() == b.text();
  return compact_text(a) == compact_text(b);
}

bool operator==(const RawValue& a, const Value& b) {
  std::string other;
  write_value(other, b);
  return compact_text(a) == other;
}

bool read_raw_value(Parser& p, RawValue& out) {
  std::size_t begin = 0;
  std::unique_ptr<MemberOrder> order;
  if (!learn_member_order(p, false, begin, order)) return false;
  out = RawValue::of_checked_text(p.slice(begin, p.offset()), std::move(order));
  return true;
}

bool read_raw_object(Parser& p, RawValue& out) {
  std::size_t begin = 0;
  std::unique_ptr<MemberOrder> order;
  if (!learn_member_order(p, true, begin, order)) return false;
  out = RawValue::of_checked_text(p.slice(begin, p.offset()), std::move(order));
  return true;
}

Result<RawValue, Error> parse_raw_value(std::string text) {
  const Text whole(std::move(text));
  Parser p(whole.view());
  std::size_t begin = 0;
  std::unique_ptr<MemberOrder> order;
  const bool ok = learn_member_order(p, false, begin, order);
  const std::size_t end = p.offset();
  if (!ok || !p.end_document()) {
    p.place_error();
    return Err(p.take_error());
  }
  const std::string_view value = whole.view().substr(begin, end - begin);
  return RawValue::of_checked_text(Text::view_of(whole, value), std::move(order));
}

void write_raw_value(Output& out, const RawValue& value) {
  if (value.compact_) {
    out += value.text();
    return;
  }
  if (value.order_ == nullptr) {
    CompactWriter<std::uint32_t>(value.text(), nullptr, 0, out).value();
    return;
  }
  const auto base = static_cast<std::size_t>(value.text().data() - value.order_->origin);
  std::visit([&](const auto& table) { CompactWriter(value.text(), &table, base, out).value(); },
             value.order_->table);
}

void write_raw_value(std::string& out, const RawValue& value) {
  write_into(out, [&](Output& o) { write_raw_value(o, value); });
}

}  // namespace fennick::json
