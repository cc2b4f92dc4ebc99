#pragma once
// Free-form values read as trees (Value), with the reading library's checks and messages.

#include <cstddef>
#include <string_view>

#include "json/error.h"
#include "json/parser.h"
#include "json/value.h"
#include "result.h"

namespace fennick::json {

// One value at the parser's position, within the depth limit.
bool read_value(Parser& p, Value& out);

// A whole document as a free-form value.
Result<Value, Error> parse_value(std::string_view input);

// A whole document as a free-form value that keeps `keep_levels` levels of arrays and objects
// (the root counting as the first); anything nested deeper is checked for syntax and held as
// null. No depth limit applies, and the stack stays bounded by `keep_levels`.
Result<Value, Error> parse_value_pruned(std::string_view input, std::size_t keep_levels);

}  // namespace fennick::json
