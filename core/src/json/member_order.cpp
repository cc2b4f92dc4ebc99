#include "json/member_order.h"

#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "json/containers.h"

namespace fennick::json {
namespace {

// A list grown in fixed blocks, so that growing it never copies what it holds nor leaves room
// unused beyond one block, and handed over as one exact vector block by block, each block freed
// once copied: a table of millions of entries never stands twice in memory.
template <class T>
class BlockList {
 public:
  static constexpr std::size_t kBlock = std::size_t{1} << 14;

  void push_back(const T& item) {
    if (size_ % kBlock == 0) blocks_.push_back(std::make_unique_for_overwrite<T[]>(kBlock));
    blocks_.back()[size_ % kBlock] = item;
    ++size_;
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  std::vector<T> take() {
    std::vector<T> out;
    out.reserve(size_);
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
      const std::size_t n = std::min(kBlock, size_ - b * kBlock);
      out.insert(out.end(), blocks_[b].get(), blocks_[b].get() + n);
      blocks_[b].reset();
    }
    blocks_.clear();
    size_ = 0;
    return out;
  }

 private:
  std::vector<std::unique_ptr<T[]>> blocks_;
  std::size_t size_ = 0;
};

// One pass of checks over the value. Each object keeps its members' key offsets while it is open
// and compares each name with the one before it; one found out of order is sorted once, when it
// closes, and its writing order kept. Memory beyond the table: the keys of the objects still
// open, and the names of the one being sorted.
template <class Offset>
class Learner {
 public:
  Learner(std::string_view input, std::size_t begin)
      : in_(input), begin_(begin), arena_base_(input.size() - begin) {}

  bool value(Parser& p) {
    switch (p.peek_ws()) {
      case '[':
        return read_sequence(
            p, [](Parser& q, void* self) { return static_cast<Learner*>(self)->value(q); }, this);
      case '{':
        return object(p);
      default:
        return p.check_scalar(scratch_);
    }
  }

  bool object(Parser& p) {
    p.peek_ws();
    const std::size_t start = p.offset();
    if (depth_ == open_.size()) open_.emplace_back();
    open_[depth_].first = keys_.size();
    open_[depth_].ascending = true;
    ++depth_;
    const bool ok = read_map_spans(
        p,
        [](Parser& q, KeySpan span, std::string&& key, void* self) {
          return static_cast<Learner*>(self)->member(q, span, std::move(key));
        },
        this);
    --depth_;
    if (!ok) return false;
    const Open& done = open_[depth_];
    if (!done.ascending) learn(start, done.first);
    keys_.resize(done.first);
    return true;
  }

  std::unique_ptr<MemberOrder> finish() {
    if (objects_.empty()) return nullptr;
    OrderTable<Offset> table;
    table.objects = objects_.take();
    table.members = members_.take();
    // Objects close inner first; the writer looks them up by where they start.
    std::sort(table.objects.begin(), table.objects.end(),
              [](const auto& a, const auto& b) { return a.start < b.start; });
    auto order = std::make_unique<MemberOrder>();
    order->table = std::move(table);
    return order;
  }

 private:
  struct Open {
    std::size_t first = 0;  // its first key in keys_
    bool ascending = true;
    std::string previous;  // the name of its last member
  };
  // A member's name: a view of the text when its key holds no escape, else decoded into arena_
  // (offsets from arena_base_ up).
  struct Named {
    Offset key;
    Offset name;
    Offset length;
  };

  bool member(Parser& p, KeySpan span, std::string&& key) {
    Open& open = open_[depth_ - 1];
    if (keys_.size() > open.first && !(open.previous < key)) open.ascending = false;
    open.previous.swap(key);
    keys_.push_back(static_cast<Offset>(span.at - begin_));
    return value(p);
  }

  std::string_view name_of(const Named& n) const {
    if (n.name < arena_base_) return in_.substr(begin_ + n.name, n.length);
    return std::string_view(arena_).substr(n.name - arena_base_, n.length);
  }

  void learn(std::size_t start, std::size_t first) {
    named_.clear();
    named_.reserve(keys_.size() - first);
    arena_.clear();
    for (std::size_t i = first; i < keys_.size(); ++i) {
      const std::size_t body = begin_ + keys_[i] + 1;
      const std::size_t stop = in_.find_first_of("\"\\", body);
      if (in_[stop] == '"') {
        named_.push_back({keys_[i], static_cast<Offset>(body - begin_),
                          static_cast<Offset>(stop - body)});
        continue;
      }
      // Checked a moment ago, so it decodes.
      Parser name(in_.substr(body));
      name.parse_string(scratch_);
      named_.push_back({keys_[i], static_cast<Offset>(arena_base_ + arena_.size()),
                        static_cast<Offset>(scratch_.size())});
      arena_ += scratch_;
    }
    // By name, and a repeated name in the order written, so that its last member comes last.
    std::sort(named_.begin(), named_.end(), [this](const Named& a, const Named& b) {
      const int c = name_of(a).compare(name_of(b));
      return c != 0 ? c < 0 : a.key < b.key;
    });
    const std::size_t written = members_.size();
    for (std::size_t i = 0; i < named_.size(); ++i) {
      if (i + 1 < named_.size() && name_of(named_[i]) == name_of(named_[i + 1])) continue;
      members_.push_back(named_[i].key);
    }
    objects_.push_back({static_cast<Offset>(start - begin_), static_cast<Offset>(written),
                        static_cast<Offset>(members_.size() - written)});
  }

  std::string_view in_;
  std::size_t begin_;
  std::size_t arena_base_;
  std::vector<Open> open_;
  std::size_t depth_ = 0;
  std::vector<Offset> keys_;
  std::vector<Named> named_;
  std::string arena_;
  std::string scratch_;
  BlockList<typename OrderTable<Offset>::Object> objects_;
  BlockList<Offset> members_;
};

template <class Offset>
bool learn_with(Parser& p, bool map_only, std::size_t begin, std::unique_ptr<MemberOrder>& order) {
  Learner<Offset> learner(p.input(), begin);
  if (!(map_only ? learner.object(p) : learner.value(p))) return false;
  order = learner.finish();
  return true;
}

}  // namespace

bool learn_member_order(Parser& p, bool map_only, std::size_t& begin,
                        std::unique_ptr<MemberOrder>& order) {
  p.peek_ws();
  begin = p.offset();
  order.reset();
  // Names decoded while sorting are addressed past the value's end: twice its room must fit.
  const std::size_t room = p.input().size() - begin;
  if (room <= std::numeric_limits<std::uint32_t>::max() / 2) {
    return learn_with<std::uint32_t>(p, map_only, begin, order);
  }
  return learn_with<std::uint64_t>(p, map_only, begin, order);
}

}  // namespace fennick::json
