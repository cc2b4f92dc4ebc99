#pragma once
// The frames of arrays and objects that every reader shares: the opening bracket and its kind,
// the depth limit, the separators, the closing bracket and the placing of errors. The record
// reader, the free-form readers (tree and text) and the BOM walk all read their lists and maps
// through these, so that every reader reports the same message at the same place.

#include <cstddef>
#include <string>

#include "json/parser.h"
#include "json/text.h"

namespace fennick::json {

// The start of every value reader: the next value must exist ("EOF while parsing a value").
bool peek_value(Parser& p, int& c);

// An array: `element` reads each element at the parser's position.
bool read_sequence(Parser& p, bool (*element)(Parser&, void*), void* ctx);

// An object: `entry` reads each member's value, after its key (decoded, checked) and colon.
bool read_map(Parser& p, bool (*entry)(Parser&, std::string&& key, void*), void* ctx);
bool read_map(Parser& p, bool (*entry)(Parser&, Text&& key, void*), void* ctx);

// Where a member's key stands in the parser's input: its opening quote, and one past its
// closing quote.
struct KeySpan {
  std::size_t at = 0;
  std::size_t end = 0;
};
// An object whose entries also learn where their key stands.
bool read_map_spans(Parser& p, bool (*entry)(Parser&, KeySpan span, std::string&& key, void*),
                    void* ctx);

}  // namespace fennick::json
