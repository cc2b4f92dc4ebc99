/*
 * Checks the Markdown audit report byte for byte: its header flags and digests, the summary counts
 * and health percentage, the validator-panic banner, and each verdict's findings section. It also
 * checks three things about values the report shows: how they are sanitised and escaped, and how
 * they are cut to 1,024 bytes. `empty_result` supplies the base result that most tests then
 * change. `write_audit_report` must hand the same text as `render_audit_report` to a sink, in
 * line-ending pieces, and stop when the sink refuses. The file ends with unit tests of
 * `provenance_health` rounding and of `sanitize_inline_code`.
 */
#include "provenance/report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/digests.h"

namespace fennick::provenance {
namespace {

using test_support::kEmptySha256;

// Written into `allowlist_version_hash` by every test, so it must stay equal to the allowlist
// digest spelled out in `kDigestsAndSummaryHead`.
constexpr std::string_view kAllowDigest =
    "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0";
// Sixty-four `a`s, printed unchanged in each `anchorHash` line of the verdict-section test.
constexpr std::string_view kAnchor =
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";

// The report's opening lines, and the digest lines (of kEmptySha256 and kAllowDigest) up to the
// summary table's rows, as every report here has them.
constexpr std::string_view kHead =
    "# Retroactive Provenance Audit Report\n"
    "\n"
    "- **schemaVersion:** 1.0.0\n"
    "- **provenanceSchemaVersion:** 1.0.0\n"
    "- **validatorVersion:** 0.4.0\n";
constexpr std::string_view kDigestsAndSummaryHead =
    "- **extractedCorpusHash:** "
    "`e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855`\n"
    "- **allowlistVersionHash:** "
    "`0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0`\n"
    "\n"
    "## Summary\n"
    "\n"
    "| Mode | Count |\n"
    "|------|------:|\n";

// The part of every report after the findings, when the corpus was not synthesised.
constexpr std::string_view kSuggestions =
    "## Suggested Next Actions\n"
    "\n"
    "- For each `rejected` claim: supply a verbatim citation against the corpus, downgrade to "
    "`assumption` with a named owner, OR remove the claim.\n"
    "- For each `assumptionOrphaned` claim: re-cite against the new corpus span, OR confirm the "
    "underlying concept no longer holds.\n";

// Sets both hashes so the digest lines match `kDigestsAndSummaryHead`, and sets the flags that the
// no-verdict report prints as `brdNotFound: true`, `corpusEmpty: true` and `corpusSource: Empty`.
ProvenanceAuditResult empty_result() {
  ProvenanceAuditResult result;
  result.report.extracted_corpus_hash = std::string(kEmptySha256);
  result.report.allowlist_version_hash = std::string(kAllowDigest);
  result.brd_not_found = true;
  result.corpus_empty = true;
  result.corpus_source = CorpusSource::kEmpty;
  return result;
}

// With no verdicts the total is 0, and health still prints as 0.0% rather than failing on a zero
// divisor. The Findings heading is printed with nothing under it, and only the two standard
// suggestions follow because `synthesized_corpus` is false.
TEST(AuditReport, ResultWithoutVerdicts) {
  const std::string expected = std::string(kHead) +
                               "- **synthesizedCorpus:** false\n"
                               "- **brdNotFound:** true\n"
                               "- **corpusEmpty:** true\n"
                               "- **corpusSource:** Empty\n"
                               "- **unparsedInlineCount:** 0\n" +
                               std::string(kDigestsAndSummaryHead) +
                               "| derived | 0 |\n"
                               "| derivedWeak | 0 |\n"
                               "| assumption | 0 |\n"
                               "| assumptionOrphaned | 0 |\n"
                               "| rejected | 0 |\n"
                               "| **total** | **0** | \n"
                               "\n"
                               "**provenanceHealth:** 0.0%\n"
                               "\n"
                               "## Findings\n"
                               "\n" +
                               std::string(kSuggestions);
  EXPECT_EQ(render_audit_report(empty_result()), expected);
}

TEST(AuditReport, DriverFailClosedResultShowsThePanicOnOneLine) {
  // Only `result.report` is replaced below, so the corpus flags from `empty_result` still print;
  // `brd_not_found` is cleared to show that its line follows the field.
  ProvenanceAuditResult result = empty_result();
  result.brd_not_found = false;
  // The panic text's backtick and its CR and LF each become one space, so "out\r\nof" shows as
  // "out  of" with two spaces. It appears twice: in the banner, and after the
  // `qg13_validator_panic: ` prefix in the single rejected verdict.
  result.report = fail_closed_result({}, {}, EffectiveAllowlist{std::string(kAllowDigest), {}},
                                     std::string("index `7` out\r\nof range"));
  const std::string expected =
      std::string(kHead) +
      "- **synthesizedCorpus:** false\n"
      "- **brdNotFound:** false\n"
      "- **corpusEmpty:** true\n"
      "- **corpusSource:** Empty\n"
      "- **unparsedInlineCount:** 0\n" +
      std::string(kDigestsAndSummaryHead) +
      "| derived | 0 |\n"
      "| derivedWeak | 0 |\n"
      "| assumption | 0 |\n"
      "| assumptionOrphaned | 0 |\n"
      "| rejected | 1 |\n"
      "| **total** | **1** | \n"
      "\n"
      "**provenanceHealth:** 0.0%\n"
      "\n"
      "> **\u26A0 Validator panic:** `index  7  out  of range` -- gate failed closed (FR-005).\n"
      "\n"
      "## Findings\n"
      "\n"
      "### VALIDATOR-PANIC\n"
      "- mode: `rejected: qg13_validator_panic: index  7  out  of range`\n"
      "- kind: `BR`\n"
      "- anchorHash: ``\n"
      "- namesExternalEntity: false\n"
      "\n" +
      std::string(kSuggestions);
  EXPECT_EQ(render_audit_report(result), expected);
}

// Builds a result by hand to cover the verdict sections, a non-Empty source and the extra legacy
// suggestion.
TEST(AuditReport, VerdictSectionsAndTheLegacySuggestion) {
  ProvenanceAuditResult result;
  result.report.extracted_corpus_hash = std::string(kEmptySha256);
  result.report.allowlist_version_hash = std::string(kAllowDigest);
  result.synthesized_corpus = true;
  result.corpus_source = CorpusSource::kLegacyTxt;
  result.unparsed_inline_count = 3;
  // Set to show that the BRD path has no line in the report.
  result.brd_path = "never/shown.md";
  // Likewise absent from the expected text: the budget used is not printed.
  result.report.assumption_budget_used = 9;

  // Kind is left unset and prints as `BR`. With no external entity there is no `entityCandidates`
  // line and no summary.
  ClaimVerdict derived;
  derived.id = "BR-001";
  derived.anchor_hash = std::string(kAnchor);
  derived.mode = VerdictMode::derived();

  ClaimVerdict rejected;
  // The tab becomes a space in the `### UC-7 x` heading.
  rejected.id = "UC-7\tx";
  rejected.anchor_hash = std::string(kAnchor);
  rejected.kind = RequirementKind::kUc;
  rejected.mode = VerdictMode::rejected("citation_unbound");
  rejected.names_external_entity = true;
  // Candidates are joined with ", ", and the backtick in "Z`q" becomes a space.
  rejected.entity_candidates() = {"Stripe", "Z`q"};
  CorpusHitCount first;
  // The lone 0xFF byte is shown as U+FFFD inside the source's code span; the two summary rows keep
  // their given order.
  first.source =
      "a\xff"
      "b.txt";
  first.pages_searched = 3;
  first.hit_count = 2;
  CorpusHitCount second;
  second.source = "b.txt";
  second.pages_searched = 1;
  second.hit_count = 1;
  rejected.corpus_search_summary() = {first, second};

  ClaimVerdict assumed;
  assumed.id = "SYSREQ-2";
  assumed.anchor_hash = std::string(kAnchor);
  assumed.kind = RequirementKind::kSysreq;
  assumed.mode = VerdictMode::assumption();
  assumed.names_external_entity = true;
  assumed.entity_candidates() = {"Okta"};

  // Verdicts print in vector order. The counts are set by hand to match them, giving health 1
  // derived of 3 total, which rounds to 33.3%.
  result.report.verdicts = {derived, rejected, assumed};
  result.report.total = 3;
  result.report.derived = 1;
  result.report.assumption = 1;
  result.report.rejected = 1;

  const std::string expected =
      std::string(kHead) +
      "- **synthesizedCorpus:** true\n"
      "- **brdNotFound:** false\n"
      "- **corpusEmpty:** false\n"
      "- **corpusSource:** LegacyTxt\n"
      "- **unparsedInlineCount:** 3\n" +
      std::string(kDigestsAndSummaryHead) +
      "| derived | 1 |\n"
      "| derivedWeak | 0 |\n"
      "| assumption | 1 |\n"
      "| assumptionOrphaned | 0 |\n"
      "| rejected | 1 |\n"
      "| **total** | **3** | \n"
      "\n"
      "**provenanceHealth:** 33.3%\n"
      "\n"
      "## Findings\n"
      "\n"
      "### BR-001\n"
      "- mode: `derived`\n"
      "- kind: `BR`\n"
      "- anchorHash: `aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa`\n"
      "- namesExternalEntity: false\n"
      "\n"
      "### UC-7 x\n"
      "- mode: `rejected: citation_unbound`\n"
      "- kind: `UC`\n"
      "- anchorHash: `aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa`\n"
      "- namesExternalEntity: true\n"
      "- entityCandidates: Stripe, Z q\n"
      "- corpusSearchSummary:\n"
      "  - `a\uFFFDb.txt`: pagesSearched=3, hitCount=2\n"
      "  - `b.txt`: pagesSearched=1, hitCount=1\n"
      "\n"
      "### SYSREQ-2\n"
      "- mode: `assumption`\n"
      "- kind: `SYSREQ`\n"
      "- anchorHash: `aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa`\n"
      "- namesExternalEntity: true\n"
      "- entityCandidates: Okta\n"
      "\n" +
      std::string(kSuggestions) +
      "- Re-run the audit against a typed (spec-120) corpus once available; this run synthesised "
      "pages from legacy `.txt` files (FR-039).\n";
  EXPECT_EQ(render_audit_report(result), expected);
}

// Values from the BRD and the corpus reach the report: beyond the code-span sanitising, none may
// reorder, break or hide a line on screen (bidirectional controls, line separators and other
// format characters are escaped, as every shown value's are) or flood the report (each is shown
// in at most 1,024 bytes, escapes counted, with one marker). Ordinary values stand unchanged.
TEST(AuditReport, ProducerValuesAreEscapedAndCut) {
  const std::string rlo = "\u202E";  // right-to-left override
  const std::string isolate = "\u2066";
  // 2,004 bytes: the heading shows "BR-1" plus 1,020 sevens (1,024 bytes), and the marker reports
  // the other 980.
  const std::string long_id = "BR-1" + std::string(2000, '7');
  // 1,102 bytes. The banner shows "x " plus 1,022 `y`s and leaves out 78. In the mode line, the
  // 22-byte `qg13_validator_panic: ` prefix is counted, so 1,000 `y`s fit and 1,124 − 1,024 = 100
  // bytes are left out.
  const std::string long_panic = "x`" + std::string(1100, 'y');

  ProvenanceAuditResult result = empty_result();
  ClaimVerdict verdict;
  verdict.id = long_id;
  verdict.mode = VerdictMode::rejected("citation_unbound" + rlo);
  verdict.names_external_entity = true;
  // A line separator escapes to eight bytes: 127 of them fit after the "x", escapes counted.
  std::string separators = "x";
  std::string shown_separators = "x";
  for (int i = 0; i < 200; ++i) separators += "\u2028";
  for (int i = 0; i < 127; ++i) shown_separators += "\\u{2028}";
  // Left-out counts are in input bytes: the separators string has 1 + 200×3 = 601 bytes, the shown
  // part covers 1 + 127×3 = 382 of them, and 219 remain. The tab after the override becomes a
  // space, 1,030 `E`s leave 6 out, and "Okta" is unchanged.
  verdict.entity_candidates() = {"Stripe" + rlo + "\t", std::string(1030, 'E'), "Okta", separators};
  CorpusHitCount hits;
  // The isolate is escaped even inside the code span, where the backtick sanitising alone would
  // leave it.
  hits.source = isolate + "a.json";
  hits.pages_searched = 1;
  hits.hit_count = 4;
  verdict.corpus_search_summary() = {hits};
  result.report.verdicts = {verdict};
  std::string text = render_audit_report(result);
  EXPECT_NE(text.find("### BR-1" + std::string(1020, '7') +
                      "...[980 byte(s) left out]\n"
                      "- mode: `rejected: citation_unbound\\u{202e}`\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("- entityCandidates: Stripe\\u{202e} , " + std::string(1024, 'E') +
                      "...[6 byte(s) left out], Okta, " + shown_separators +
                      "...[219 byte(s) left out]\n"
                      "- corpusSearchSummary:\n"
                      "  - `\\u{2066}a.json`: pagesSearched=1, hitCount=4\n"),
            std::string::npos)
      << text;

  result.report =
      fail_closed_result({}, {}, EffectiveAllowlist{std::string(kAllowDigest), {}}, long_panic);
  text = render_audit_report(result);
  EXPECT_NE(text.find("> **\u26A0 Validator panic:** `x " + std::string(1022, 'y') +
                      "...[78 byte(s) left out]` -- gate failed closed (FR-005).\n"),
            std::string::npos)
      << text;
  // The reason is cut as one value, its prefix counted.
  EXPECT_NE(text.find("- mode: `rejected: qg13_validator_panic: x " + std::string(1000, 'y') +
                      "...[100 byte(s) left out]`\n"),
            std::string::npos)
      << text;
}

TEST(AuditReport, OtherModesPrintTheirNames) {
  ProvenanceAuditResult result = empty_result();
  ClaimVerdict weak;
  weak.id = "BR-1";
  // Built from the tag with an empty reason, so the mode prints as the bare camel-case name with
  // no ": reason" suffix.
  weak.mode = VerdictMode{VerdictTag::kDerivedWeak, {}};
  ClaimVerdict orphaned;
  orphaned.id = "BR-2";
  orphaned.mode = VerdictMode{VerdictTag::kAssumptionOrphaned, {}};
  result.report.verdicts = {weak, orphaned};
  const std::string text = render_audit_report(result);
  EXPECT_NE(text.find("### BR-1\n- mode: `derivedWeak`\n"), std::string::npos);
  EXPECT_NE(text.find("### BR-2\n- mode: `assumptionOrphaned`\n"), std::string::npos);
}

// A report of many megabytes must never be held whole: it leaves in pieces of about
// kReportPieceBytes, each ending on a line end, with nothing lost or repeated where one piece
// ends in the middle of a verdict; and a sink that wants no more is not called again.
TEST(AuditReport, LongReportLeavesInLinePieces) {
  ProvenanceAuditResult result = empty_result();
  std::string findings;
  // Three verdicts of 2,000 summary rows each make a report many times longer than one piece, so
  // some piece boundary falls inside a verdict. `findings` builds the expected text alongside.
  for (int v = 0; v < 3; ++v) {
    ClaimVerdict verdict;
    verdict.id = "BR-" + std::to_string(v);
    verdict.mode = VerdictMode::rejected("citation_unbound");
    verdict.names_external_entity = true;
    verdict.entity_candidates() = {"Zorb"};
    // Kind and anchor are unset here, so they print as `BR` and an empty code span.
    findings += "### BR-" + std::to_string(v) +
                "\n- mode: `rejected: citation_unbound`\n- kind: `BR`\n- anchorHash: ``\n"
                "- namesExternalEntity: true\n- entityCandidates: Zorb\n- corpusSearchSummary:\n";
    for (int d = 0; d < 2000; ++d) {
      CorpusHitCount hits;
      hits.source = "doc-" + std::to_string(v) + "-" + std::to_string(d) + ".txt";
      hits.pages_searched = 1;
      hits.hit_count = static_cast<std::uint32_t>(d + 1);
      verdict.corpus_search_summary().push_back(hits);
      findings += "  - `doc-" + std::to_string(v) + "-" + std::to_string(d) +
                  ".txt`: pagesSearched=1, hitCount=" + std::to_string(d + 1) + "\n";
    }
    findings += "\n";
    result.report.verdicts.push_back(verdict);
  }

  std::vector<std::string> pieces;
  // Returning true asks for more; the call returns true once the whole report has been handed
  // over.
  EXPECT_TRUE(write_audit_report(result, [&pieces](std::string_view piece) {
    pieces.emplace_back(piece);
    return true;
  }));
  ASSERT_GT(pieces.size(), 2u);
  std::string joined;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pieces[i].back(), '\n');
    // Every line here is short: a piece is handed on as soon as it has grown to the size.
    EXPECT_LT(pieces[i].size(), kReportPieceBytes + 100);
    if (i + 1 < pieces.size()) {
      // Only the last piece may be shorter than the piece size.
      EXPECT_GE(pieces[i].size(), kReportPieceBytes);
    }
    joined += pieces[i];
  }
  // Joining the pieces must give exactly the rendered text, so nothing is dropped or repeated at a
  // boundary.
  EXPECT_EQ(joined, render_audit_report(result));
  const std::size_t at = joined.find("## Findings\n\n");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(joined.substr(at), "## Findings\n\n" + findings + std::string(kSuggestions));

  int calls = 0;
  // This sink refuses the first piece: the call then reports false, and the count of 1 shows the
  // sink is not called again.
  EXPECT_FALSE(write_audit_report(result, [&calls](std::string_view) {
    ++calls;
    return false;
  }));
  EXPECT_EQ(calls, 1);
}

// Fills only the three counts that `provenance_health` reads in these cases, so each check depends
// on them alone.
std::string health(std::uint32_t derived, std::uint32_t weak, std::uint32_t total) {
  ValidatorReport report;
  report.derived = derived;
  report.derived_weak = weak;
  report.total = total;
  return provenance_health(report);
}

TEST(ProvenanceHealth, RoundsHalfUpToTenthsOfAPercent) {
  EXPECT_EQ(health(0, 0, 0), "0.0%");
  // 2/3 is 66.666…%, which rounds to 66.7; 1/16 is exactly 6.25%, and half up gives 6.3.
  EXPECT_EQ(health(2, 0, 3), "66.7%");
  EXPECT_EQ(health(1, 0, 16), "6.3%");
  EXPECT_EQ(health(3, 0, 3), "100.0%");
  // Weak derivations count with derived ones: (1 + 1)/3 gives 66.7%.
  EXPECT_EQ(health(1, 1, 3), "66.7%");
  // 1/2000 is exactly 0.05%, which rounds up to 0.1; 1/2001 is just under, so it gives 0.0.
  EXPECT_EQ(health(0, 1, 2000), "0.1%");
  EXPECT_EQ(health(0, 1, 2001), "0.0%");
  // The numerator would overflow 32 bits.
  EXPECT_EQ(health(4000000000u, 0, 4000000000u), "100.0%");
  EXPECT_EQ(health(2000000000u, 0, 4000000000u), "50.0%");
}

TEST(SanitizeInlineCode, ReplacesBackticksAndControlCharactersOneForOne) {
  // Each replaced byte becomes exactly one space, so the text keeps its length.
  EXPECT_EQ(sanitize_inline_code("a`b\tc\rd\ne"), "a b c d e");
  // The explicit length of 4 keeps the leading NUL. NUL, 0x1F and DEL each become a space.
  EXPECT_EQ(sanitize_inline_code(std::string_view("\0x\x1f\x7f", 4)), " x  ");
  // C1 controls U+0080 and U+009F go; U+00A0 (no-break space) and other letters stay.
  EXPECT_EQ(sanitize_inline_code("\u0080\u009f\u00a0\u00e9\u26a0"), "  \u00a0\u00e9\u26a0");
  EXPECT_EQ(sanitize_inline_code("ok"), "ok");
  EXPECT_EQ(sanitize_inline_code(""), "");
  // Invalid bytes become U+FFFD so the report stays UTF-8.
  EXPECT_EQ(sanitize_inline_code("a\xff`"), "a\uFFFD ");
}

}  // namespace
}  // namespace fennick::provenance
