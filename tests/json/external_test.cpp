// Third-party cases: the reference library's own error-message tests, and JSONTestSuite.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "json/raw_value.h"
#include "json/read.h"
#include "json/writer.h"
#include "support/files.h"

namespace fennick::json {
namespace {

// Root of the third-party case data, fixed at build time by FENNICK_EXTERNAL_DIR; each test here
// skips rather than fails when its files are not under it.
const std::filesystem::path kExternal(FENNICK_EXTERNAL_DIR);

using test_support::read_file_bytes;

// Records and an enumeration shaped like the ones the message tests read.
struct Inner {
  // Holds any JSON value, so the message cases for `a` go through the free-value reader while it
  // sits inside a record.
  Value a;
  std::uint64_t b = 0;
  std::vector<std::string> c;
  // The only field marked kOptional: a document without "d" still reads, while a missing "a", "b"
  // or "c" gives a required-field error.
  std::optional<std::string> d;
};
// Found by overload on Tag<Inner>; the static table is built on the first call and the same
// reference is returned on every later one.
const RecordSpec& json_record(Tag<Inner>) {
  static const RecordSpec table(
      "Inner", {field<&Inner::a>("a", kRequired), field<&Inner::b>("b", kRequired),
                field<&Inner::c>("c", kRequired), field<&Inner::d>("d", kOptional)});
  return table;
}
// Nests Inner records inside an array, so the message cases can reach errors one record deep.
struct Outer {
  std::vector<Inner> inner;
};
const RecordSpec& json_record(Tag<Outer>) {
  static const RecordSpec table("Outer", {field<&Outer::inner>("inner", kRequired)});
  return table;
}
struct Foo {
  std::uint32_t x = 0;
};
// One required 32-bit field, so both a missing "x" and a number too large for 32 bits give errors
// through this table.
const RecordSpec& json_record(Tag<Foo>) {
  static const RecordSpec table("Foo", {field<&Foo::x>("x", kRequired)});
  return table;
}
enum class Animal : std::uint8_t { kDog, kFrog, kCat, kAntHive };
// Names are listed in enumerator order, from "Dog" for kDog to "AntHive" for kAntHive.
const EnumSpec& json_enum(Tag<Animal>) {
  static const EnumSpec table({"Dog", "Frog", "Cat", "AntHive"});
  return table;
}

// Collapses a read into one string that can be compared with a case's expected message; success
// becomes the literal "ok", which no error message equals.
template <class T>
std::string read_error(std::string_view input) {
  auto result = from_json<T>(input);
  return result.ok() ? "ok" : result.error().to_string();
}

using Reader = std::string (*)(std::string_view);

TEST(External, ReferenceErrorMessages) {
  const auto file = read_file_bytes(kExternal / "serde-json-error-messages/cases.json");
  if (!file) GTEST_SKIP() << "external cases absent: " << FENNICK_EXTERNAL_DIR;
  // The case file itself is read with the library under test; failing here is fatal because every
  // later step looks members up in `doc`.
  auto doc = parse_value(*file);
  ASSERT_TRUE(doc.ok()) << doc.error().to_string();

  // "()" only appears with syntax errors of `null`; the free-value reader gives the same ones.
  const std::map<std::string, Reader, std::less<>> readers{
      {"()", &read_error<Value>},
      {"bool", &read_error<bool>},
      {"f64", &read_error<double>},
      {"String", &read_error<std::string>},
      {"Vec<f64>", &read_error<std::vector<double>>},
      {"BTreeMap<String, u32>", &read_error<std::map<std::string, std::uint32_t, std::less<>>>},
      {"BTreeMap<String, String>", &read_error<std::map<std::string, std::string, std::less<>>>},
      {"Outer", &read_error<Outer>},
      {"Foo", &read_error<Foo>},
      {"Animal", &read_error<Animal>},
      {"Value", &read_error<Value>},
  };
  // Targets with no counterpart here: char, a number read from text on its own, 128-bit
  // integers, maps with number keys.
  const std::set<std::string, std::less<>> no_counterpart{
      "char", "Number", "i128", "u128", "BTreeMap<i32, ()>", "BTreeMap<Float, ()>"};
  // Animal cases 81 to 89 need tuple and struct variants (81 and 82 read "Frog" expecting a
  // tuple variant); 87 is an unknown-field error, which records never give since undeclared
  // keys are skipped.
  auto variant_with_data = [](std::uint64_t id) { return id >= 81 && id <= 89; };

  // Counts only the cases actually compared, so the final check notices when cases are skipped
  // that should not be.
  int run = 0;
  for (const Value& c : *doc->get("cases")->as_array()) {
    const std::uint64_t id = *c.get("id")->as_u64();
    const std::string& type = *c.get("target_type")->as_string();
    // Skipping happens before the reader lookup, so an unmapped target type of a skipped case
    // never reaches the ASSERT below.
    if (no_counterpart.count(type) != 0 || variant_with_data(id)) continue;
    auto reader = readers.find(type);
    // Any target type the file adds that is neither mapped nor listed as skipped stops the test
    // here.
    ASSERT_NE(reader, readers.end()) << "case " << id << ": unmapped type " << type;
    std::string input;
    // Cases that carry "input_bytes" give their input as a list of byte values, each turned into
    // one char, so inputs that a JSON string cannot hold still arrive byte for byte.
    if (const Value* bytes = c.get("input_bytes")) {
      for (const Value& b : *bytes->as_array()) input += static_cast<char>(*b.as_u64());
    } else {
      input = *c.get("input")->as_string();
    }
    EXPECT_EQ(reader->second(input), *c.get("expected")->as_string())
        << "case " << id << " (" << type << ")";
    ++run;
  }
  // 102 cases in the file, less 14 and 9 skipped, leaves 79 compared.
  EXPECT_EQ(run, 102 - 14 - 9);  // 14 without counterpart, 9 with variant data
}

TEST(External, JsonTestSuiteParsing) {
  const auto dir = kExternal / "jsontestsuite/test_parsing";
  if (!std::filesystem::is_directory(dir)) {
    GTEST_SKIP() << "JSONTestSuite absent: " << FENNICK_EXTERNAL_DIR;
  }
  // Keyed by a file name's first letter: 'y' files must be accepted, 'n' files refused, and 'i'
  // files may go either way.
  std::map<char, int> counts;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    const auto bytes = read_file_bytes(entry.path());
    ASSERT_TRUE(bytes.has_value()) << name;
    // Files that are not UTF-8 are fed as they are: the reader works on bytes.
    auto result = parse_value(*bytes);
    ++counts[name[0]];
    // Kept as text, every file reads alike: the same error, or the same compact text.
    const auto raw = parse_raw_value(*bytes);
    // The text-keeping reader must succeed or fail on exactly the same files as the tree reader.
    ASSERT_EQ(raw.ok(), result.ok()) << name;
    if (result.ok()) {
      std::string tree_text;
      write_value(tree_text, *result);
      std::string raw_text;
      write_raw_value(raw_text, *raw);
      EXPECT_EQ(raw_text, tree_text) << name;
    } else {
      EXPECT_EQ(raw.error().to_string(), result.error().to_string()) << name;
    }
    if (name[0] == 'y') {
      EXPECT_TRUE(result.ok()) << name << ": " << result.error().to_string();
    } else if (name[0] == 'n') {
      ASSERT_FALSE(result.ok()) << name;
      // A line of at least 1 shows the error was given a position; a line of 0 would mean none was
      // recorded.
      EXPECT_GE(result.error().line, 1u) << name << ": error without a position";
    }
  }
  // 95 + 188 + 35 = 318 files; a change to the suite's contents shows up as a count mismatch here.
  EXPECT_EQ(counts['y'], 95);
  EXPECT_EQ(counts['n'], 188);
  EXPECT_EQ(counts['i'], 35);
}

// Numbers keep integer form while they fit 64 bits: 10000000000000000999 is below
// 18446744073709551615 and stays an integer, while -9223372036854775809 is below the signed
// minimum and comes out as the float -9.223372036854776e18.
TEST(External, JsonTestSuiteTransforms) {
  const auto dir = kExternal / "jsontestsuite/test_transform";
  if (!std::filesystem::is_directory(dir)) {
    GTEST_SKIP() << "JSONTestSuite absent: " << FENNICK_EXTERNAL_DIR;
  }
  // The canonical text each input reads as, or the error it fails with.
  const std::map<std::string, std::string> expected{
      {"number_-9223372036854775808.json", "[-9223372036854775808]"},
      {"number_-9223372036854775809.json", "[-9.223372036854776e18]"},
      {"number_1.0.json", "[1.0]"},
      {"number_1.000000000000000005.json", "[1.0]"},
      {"number_1000000000000000.json", "[1000000000000000]"},
      {"number_10000000000000000999.json", "[10000000000000000999]"},
      {"number_1e-999.json", "[0.0]"},
      {"number_1e6.json", "[1000000.0]"},
      {"number_9223372036854775807.json", "[9223372036854775807]"},
      {"number_9223372036854775808.json", "[9223372036854775808]"},
      {"object_key_nfc_nfd.json", "{\"e\xcc\x81\":\"NFD\",\"\xc3\xa9\":\"NFC\"}"},
      {"object_key_nfd_nfc.json", "{\"e\xcc\x81\":\"NFD\",\"\xc3\xa9\":\"NFC\"}"},
      {"object_same_key_different_values.json", R"({"a":2})"},
      {"object_same_key_same_value.json", R"({"a":1})"},
      {"object_same_key_unclear_values.json", R"({"a":-0.0})"},
      {"string_1_escaped_invalid_codepoint.json",
       "unexpected end of hex escape at line 1 column 9"},
      {"string_1_invalid_codepoint.json", "invalid unicode code point at line 1 column 6"},
      {"string_2_escaped_invalid_codepoints.json",
       "lone leading surrogate in hex escape at line 1 column 14"},
      {"string_2_invalid_codepoints.json", "invalid unicode code point at line 1 column 9"},
      {"string_3_escaped_invalid_codepoints.json",
       "lone leading surrogate in hex escape at line 1 column 14"},
      {"string_3_invalid_codepoints.json", "invalid unicode code point at line 1 column 12"},
      {"string_with_escaped_NULL.json", R"(["A\u0000B"])"},
  };
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    auto want = expected.find(name);
    // Every file in the directory must have an entry in `expected`; a file the map does not know
    // fails the test instead of passing unchecked.
    ASSERT_NE(want, expected.end()) << "unexpected file " << name;
    auto result = parse_value(*read_file_bytes(entry.path()));
    std::string got;
    // Success is shown as the compact text and failure as the error's string, so one map holds
    // both kinds of outcome.
    if (result.ok()) {
      write_value(got, *result);
    } else {
      got = result.error().to_string();
    }
    EXPECT_EQ(got, want->second) << name;
    ++seen;
  }
  // The map has 22 entries, so this count proves that each expected file was present and compared.
  EXPECT_EQ(seen, 22);
}

}  // namespace
}  // namespace fennick::json
