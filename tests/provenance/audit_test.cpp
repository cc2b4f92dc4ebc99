/*
 * Tests the provenance audit, which finds a project's requirements document, pulls claims out of
 * it, loads a corpus from a typed JSON store, a legacy text directory or a given override
 * directory, builds an allowlist and classifies each claim. Each test builds a throwaway project
 * with Project, writes files into it, and then calls either the public verify_provenance or
 * internal::verify_provenance with AuditHooks. The hooks replace single steps so a test can watch
 * what a step receives or make it throw. The guard tests show two failure paths. A fault inside
 * the validator rejects every claim but keeps the facts the driver found, while a fault in a
 * driver step leaves only one synthetic rejected verdict.
 */
#include "provenance/validator/audit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/sha256.h"
#include "provenance/report.h"
#include "provenance/validator/internal.h"
#include "support/digests.h"
#include "support/files.h"
#include "support/provenance_fixtures.h"

namespace fennick::provenance {
namespace {

using test_support::extraction_json;
using test_support::kEmptySha256;
using test_support::TempDir;
using test_support::write_file;

// A project directory named `name` inside a fresh temporary directory.
class Project {
 public:
  // root_ is declared before dir_, so the temporary directory already exists when dir_ is
  // initialised from root_.mkdir; swapping the two members would make this call use an unbuilt
  // TempDir.
  explicit Project(std::string_view name = "project") : dir_(root_.mkdir(name)) {}

  const std::string& dir() const { return dir_; }
  // Joins with a plain "/" and does no normalising; the tests compare the audit's brd_path with
  // this exact string.
  std::string at(std::string_view relative) const { return dir_ + "/" + std::string(relative); }
  void write(std::string_view relative, std::string_view bytes) const {
    write_file(at(relative), bytes);
  }
  // create_directories also makes any missing parents; tests use it to put a directory where a
  // file is expected, or to make an empty corpus directory.
  void mkdir(std::string_view relative) const { std::filesystem::create_directories(at(relative)); }

 private:
  TempDir root_;
  std::string dir_;
};

constexpr std::string_view kBrdPath = "requirements/business-requirements-document.md";

// Four BR headings become four claims, while the scope line names BR-1 and UC-2 only inline; those
// two are the unparsed inline references counted in the classification test.
constexpr std::string_view kBrd =
    "# Business Requirements Document\n"
    "Scope covers BR-1 and UC-2.\n"
    "### BR-001: users reach the Acme portal\n"
    "### BR-002: settle payments with Stripe\n"
    "### BR-003: sync tickets with Zendesk\n"
    "### BR-004: post entries to Ledgerly\n";

// Digest of an allowlist built with three empty project strings and nothing else; a result whose
// digest differs from it shows that project or corpus input reached the allowlist.
std::string embedded_only_digest() {
  AllowlistInputs inputs;
  inputs.project_strings = {"", "", ""};
  return build_effective_allowlist(inputs).digest;
}

TEST(CorpusSourceName, PrintsTheNamesAsWritten) {
  EXPECT_EQ(corpus_source_name(CorpusSource::kTypedArtifactStore), "TypedArtifactStore");
  EXPECT_EQ(corpus_source_name(CorpusSource::kLegacyTxt), "LegacyTxt");
  EXPECT_EQ(corpus_source_name(CorpusSource::kOverride), "Override");
  EXPECT_EQ(corpus_source_name(CorpusSource::kEmpty), "Empty");
}

// A project with neither a document nor a corpus: no path, no claims, source kEmpty, and a corpus
// hash equal to the fixtures' hash of an empty name list.
TEST(VerifyProvenance, EmptyProjectReportsNoBrdAndNoCorpus) {
  const Project project;
  const ProvenanceAuditResult result = verify_provenance(project.dir(), std::nullopt);
  EXPECT_TRUE(result.brd_not_found);
  EXPECT_FALSE(result.brd_unreadable);
  EXPECT_FALSE(result.brd_path.has_value());
  EXPECT_TRUE(result.report.verdicts.empty());
  EXPECT_EQ(result.report.total, 0u);
  EXPECT_EQ(result.report.rejected, 0u);
  EXPECT_EQ(result.unparsed_inline_count, 0u);
  EXPECT_TRUE(result.corpus_empty);
  EXPECT_EQ(result.corpus_source, CorpusSource::kEmpty);
  EXPECT_FALSE(result.synthesized_corpus);
  EXPECT_EQ(result.report.extracted_corpus_hash, kEmptySha256);
  EXPECT_FALSE(result.report.validator_panic.has_value());
}

// Three ways to be unreadable: a byte that cannot occur in UTF-8, a directory at the document's
// path, and a sparse file too large to allocate; each counts as found, with no verdicts and no
// panic.
TEST(VerifyProvenance, UnreadableBrdCountsAsFoundWithoutClaims) {
  const Project invalid;
  invalid.write(kBrdPath, "# Business Requirements Document\n### BR-1 x \xff\n");
  const Project directory;
  directory.mkdir(kBrdPath);
  std::vector<const Project*> projects = {&invalid, &directory};
  // Too large to hold: unreadable like the others, not a fault that rejects the whole audit.
  const Project huge;
  huge.write(kBrdPath, "");
#if !defined(__SANITIZE_ADDRESS__)  // which ends the process on an allocation of this size
  // The huge case is added only when the helper manages to make the sparse file, so the loop may
  // run over just two projects.
  if (test_support::make_unallocatable_sparse(huge.at(kBrdPath))) projects.push_back(&huge);
#endif
  for (const Project* project : projects) {
    const ProvenanceAuditResult result = verify_provenance(project->dir(), std::nullopt);
    EXPECT_EQ(result.brd_path, project->at(kBrdPath));
    EXPECT_FALSE(result.brd_not_found);
    EXPECT_TRUE(result.brd_unreadable);
    EXPECT_TRUE(result.report.verdicts.empty());
    EXPECT_FALSE(result.report.validator_panic.has_value());
  }
}

TEST(VerifyProvenance, ClassifiesBrdClaimsAgainstTheTypedStore) {
  const Project project("acme-portal");
  project.write(kBrdPath, kBrd);
  project.write(".artifacts/corpus/b.json", extraction_json("Ledgerly books every entry"));
  project.write(".artifacts/corpus/a.json", extraction_json("cards are settled by stripe nightly"));
  // A store file that does not parse is left out of the corpus and out of its hash, while the two
  // good files still make the store usable.
  project.write(".artifacts/corpus/broken.json", "{");
  project.write(".artifacts/extracted/old.txt", "Zendesk");

  const ProvenanceAuditResult result = verify_provenance(project.dir(), std::nullopt);
  EXPECT_EQ(result.brd_path, project.at(kBrdPath));
  EXPECT_FALSE(result.brd_not_found);
  EXPECT_FALSE(result.brd_unreadable);
  // The two inline references on the scope line of kBrd, BR-1 and UC-2.
  EXPECT_EQ(result.unparsed_inline_count, 2u);
  EXPECT_EQ(result.corpus_source, CorpusSource::kTypedArtifactStore);
  EXPECT_FALSE(result.synthesized_corpus);
  EXPECT_FALSE(result.corpus_empty);
  // The hash covers file names sorted and joined by newlines: "a.json\nb.json", whatever order
  // they were written in and without broken.json.
  EXPECT_EQ(result.report.extracted_corpus_hash, crypto::sha256_hex("a.json\nb.json"));
  // Acme comes from the project name, Ledgerly from a capitalised corpus word; stripe occurs
  // only in lower case, so it is found but not allowlisted; Zendesk is only in the unused
  // legacy directory.
  EXPECT_EQ(test_support::verdict_reasons(result.report),
            (std::vector<std::string>{"derived", "citation_unbound",
                                      "no_citation_for_external_entity", "derived"}));
  EXPECT_EQ(result.report.total, 4u);
  EXPECT_EQ(result.report.derived, 2u);
  EXPECT_EQ(result.report.rejected, 2u);
  // The project name and corpus words feed the allowlist, so its digest cannot equal the
  // embedded-only one.
  EXPECT_NE(result.report.allowlist_version_hash, embedded_only_digest());
}

// The corpus is loaded and freed inside each run, so the results are compared and reported only
// after the pages they were searched in are gone.
TEST(VerifyProvenance, ResultsOutliveTheCorpusTheyWereSearchedIn) {
  const Project project("acme-portal");
  project.write(kBrdPath,
                "# Business Requirements Document\n"
                "### BR-001: settle payments with Stripe\n"
                "### BR-002: Zendesk tickets mention Stripe\n");
  project.write(".artifacts/corpus/b.json",
                extraction_json("stripe settles cards\\nno match\\nzendesk and stripe"));
  project.write(".artifacts/corpus/a.json", extraction_json("refunds go through stripe"));

  const ProvenanceAuditResult first = verify_provenance(project.dir(), std::nullopt);
  const ProvenanceAuditResult second = verify_provenance(project.dir(), std::nullopt);
  // Two runs over the same project must produce equal results, so nothing from the first run's
  // freed corpus leaks into the second.
  EXPECT_EQ(first, second);
  EXPECT_EQ(test_support::verdict_reasons(first.report),
            (std::vector<std::string>{"citation_unbound", "citation_unbound"}));
  const std::string text = render_audit_report(first);
  EXPECT_NE(text.find("- entityCandidates: Stripe\n"
                      "- corpusSearchSummary:\n"
                      "  - `a.json`: pagesSearched=1, hitCount=1\n"
                      "  - `b.json`: pagesSearched=1, hitCount=2\n\n"),
            std::string::npos)
      << text;
  // Within a document the records keep candidate order: Stripe, then Zendesk.
  EXPECT_NE(text.find("- entityCandidates: Stripe, Zendesk\n"
                      "- corpusSearchSummary:\n"
                      "  - `a.json`: pagesSearched=1, hitCount=1\n"
                      "  - `b.json`: pagesSearched=1, hitCount=2\n"
                      "  - `b.json`: pagesSearched=1, hitCount=1\n\n"),
            std::string::npos)
      << text;
}

TEST(VerifyProvenance, GivenCorpusDirectoryIsAnOverrideWhateverItYields) {
  const Project project;
  project.write("elsewhere/notes.txt", "Zendesk tickets");
  project.write("elsewhere/a.md", "ignored");
  project.write(".artifacts/corpus/a.json", extraction_json("typed"));
  project.mkdir("empty");

  // Only the .txt file is read from the override directory: the hash names notes.txt and not a.md,
  // and the typed store's a.json is ignored.
  const ProvenanceAuditResult legacy = verify_provenance(project.dir(), project.at("elsewhere"));
  EXPECT_EQ(legacy.corpus_source, CorpusSource::kOverride);
  EXPECT_FALSE(legacy.synthesized_corpus);
  EXPECT_FALSE(legacy.corpus_empty);
  EXPECT_EQ(legacy.report.extracted_corpus_hash, crypto::sha256_hex("notes.txt"));

  // An empty override directory and one that does not exist both stay kOverride with an empty
  // corpus; neither falls back to the store.
  for (const std::string& dir : {project.at("empty"), project.at("absent")}) {
    const ProvenanceAuditResult empty = verify_provenance(project.dir(), dir);
    EXPECT_EQ(empty.corpus_source, CorpusSource::kOverride);
    EXPECT_TRUE(empty.corpus_empty);
    EXPECT_EQ(empty.report.extracted_corpus_hash, kEmptySha256);
  }
}

TEST(VerifyProvenance, UnusableTypedStoreFallsThroughToLegacyText) {
  const Project project;
  project.write(".artifacts/corpus/bad.json", "not json");
  project.write(".artifacts/extracted/b.txt", "two");
  project.write(".artifacts/extracted/a.txt", "one");
  const ProvenanceAuditResult result = verify_provenance(project.dir(), std::nullopt);
  EXPECT_EQ(result.corpus_source, CorpusSource::kLegacyTxt);
  // synthesized_corpus marks that the corpus came from the legacy text files; their names hash in
  // sorted order, "a.txt\nb.txt".
  EXPECT_TRUE(result.synthesized_corpus);
  EXPECT_EQ(result.report.extracted_corpus_hash, crypto::sha256_hex("a.txt\nb.txt"));

  // A file where the store directory should be is no directory: the legacy text still serves.
  const Project file_store;
  file_store.write(".artifacts/corpus", "x");
  file_store.write(".artifacts/extracted/a.txt", "one");
  EXPECT_EQ(verify_provenance(file_store.dir(), std::nullopt).corpus_source,
            CorpusSource::kLegacyTxt);
}

TEST(VerifyProvenance, TypedStoreWithPagesLeavesLegacyDirectoryUnread) {
  const Project project;
  project.write(".artifacts/corpus/a.json", extraction_json("typed"));
  project.write(".artifacts/extracted/a.txt", "legacy");
  internal::AuditHooks hooks;
  int legacy_loads = 0;
  // Wraps the real legacy loader so it still works while counting calls; a count of 0 proves the
  // legacy directory was never read once the store had pages.
  hooks.load_legacy = [&](const std::string& dir) {
    ++legacy_loads;
    return load_legacy_txt_corpus(dir);
  };
  // An empty override ({}) lets the driver choose the corpus source itself.
  const ProvenanceAuditResult result = internal::verify_provenance(project.dir(), {}, hooks);
  EXPECT_EQ(result.corpus_source, CorpusSource::kTypedArtifactStore);
  EXPECT_EQ(legacy_loads, 0);
}

// The allowlist inputs the driver builds, captured at the seam.
struct CapturedInputs {
  std::vector<std::string> project_strings;
  std::vector<std::string> texts;
  // entities and extras default to true and threshold to 0, so the checks for false and 1 prove
  // the driver itself set those values.
  bool entities = true;
  bool extras = true;
  std::uint32_t threshold = 0;
};

// Swaps in an allowlist builder that copies what it is given and then delegates to the real
// builder, so the audit runs on normally; project strings are copied into owned strings so they
// can be checked after the run.
CapturedInputs capture_allowlist_inputs(const std::string& project_dir,
                                        const internal::CorpusLoader& typed = {}) {
  CapturedInputs captured;
  internal::AuditHooks hooks;
  // An empty loader leaves the default typed-store step in place.
  if (typed) hooks.load_typed = typed;
  hooks.build_allowlist = [&](const AllowlistInputs& inputs) {
    for (std::string_view s : inputs.project_strings) captured.project_strings.emplace_back(s);
    for (const ExtractionOutput& d : inputs.documents) captured.texts.push_back(d.text);
    captured.entities = inputs.entities_text.has_value();
    captured.extras = inputs.extra_tokens.has_value();
    captured.threshold = inputs.threshold;
    return build_effective_allowlist(inputs);
  };
  const ProvenanceAuditResult result = internal::verify_provenance(project_dir, {}, hooks);
  // A panic would mean the audit stopped early and the captured inputs might be incomplete.
  EXPECT_FALSE(result.report.validator_panic.has_value());
  return captured;
}

TEST(VerifyProvenance, ProjectNameFeedsTheAllowlist) {
  const Project hyphenated("my-portal");
  const CapturedInputs named = capture_allowlist_inputs(hyphenated.dir());
  // For "my-portal" the inputs are the name with hyphens turned to spaces, the name as written,
  // and an empty third string.
  EXPECT_EQ(named.project_strings, (std::vector<std::string>{"my portal", "my-portal", ""}));
  EXPECT_FALSE(named.entities);
  EXPECT_FALSE(named.extras);
  EXPECT_EQ(named.threshold, 1u);
  EXPECT_EQ(capture_allowlist_inputs(hyphenated.dir() + "/.").project_strings,
            (std::vector<std::string>{"my portal", "my-portal", ""}));
  // A path ending in ".." and the root "/" both give three empty strings instead of any
  // directory's name.
  EXPECT_EQ(capture_allowlist_inputs(hyphenated.dir() + "/..").project_strings,
            (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(capture_allowlist_inputs("/").project_strings, (std::vector<std::string>{"", "", ""}));
}

TEST(VerifyProvenance, PagesAreSortedByPathAndTheFirstOfARepeatedPathStays) {
  const Project project;
  // The store directory is created so that the driver's corpus lookup reaches the stubbed loader.
  project.mkdir(".artifacts/corpus");
  const internal::CorpusLoader typed = [](const std::string&) {
    return fennick::Result<std::vector<CorpusPage>>(std::vector<CorpusPage>{
        test_support::corpus_page("b.json", "bee"), test_support::corpus_page("a.json", "first"),
        test_support::corpus_page("B.json", "cap"), test_support::corpus_page("a.json", "second")});
  };
  const CapturedInputs captured = capture_allowlist_inputs(project.dir(), typed);
  // Byte order puts "B.json" before "a.json" before "b.json", and of the two "a.json" pages only
  // the first, "first", stays.
  EXPECT_EQ(captured.texts, (std::vector<std::string>{"cap", "first", "bee"}));
}

// Faults injected inside the validator: guard B rejects every claim, and the driver still
// reports what it found.
TEST(VerifyProvenanceGuards, ValidatorFaultKeepsTheDriverFacts) {
  const Project project;
  project.write(
      kBrdPath,
      "# Business Requirements Document\nSee SWREQ-4.\n### BR-1 a\n### BR-2 b\n### UC-3 c\n");
  project.write(".artifacts/extracted/a.txt", "legacy");
  internal::AuditHooks hooks;
  hooks.validator.find_entities = [](std::string_view,
                                     const EffectiveAllowlist&) -> std::vector<std::string> {
    throw std::runtime_error("scan failed");
  };
  const ProvenanceAuditResult result = internal::verify_provenance(project.dir(), {}, hooks);
  EXPECT_EQ(test_support::verdict_reasons(result.report),
            std::vector<std::string>(3, "qg13_validator_panic: scan failed"));
  // Each rejected verdict keeps its own claim's id, so the panic replaces only the outcome and not
  // the claim.
  EXPECT_EQ(result.report.verdicts[2].id, "UC-3");
  EXPECT_EQ(result.report.validator_panic, "scan failed");
  EXPECT_EQ(result.report.total, 3u);
  EXPECT_EQ(result.report.rejected, 3u);
  EXPECT_EQ(result.report.derived, 0u);
  EXPECT_EQ(result.brd_path, project.at(kBrdPath));
  // Facts found before the validator ran (path, inline count, legacy source, corpus hash) survive
  // the fault unchanged.
  EXPECT_EQ(result.unparsed_inline_count, 1u);
  EXPECT_EQ(result.corpus_source, CorpusSource::kLegacyTxt);
  EXPECT_TRUE(result.synthesized_corpus);
  EXPECT_FALSE(result.corpus_empty);
  EXPECT_EQ(result.report.extracted_corpus_hash, crypto::sha256_hex("a.txt"));
}

TEST(VerifyProvenanceGuards, ValidatorFaultWithANonTextPayload) {
  const Project project;
  project.write(".artifacts/corpus/a.json", extraction_json("x"));
  internal::AuditHooks hooks;
  // The stub supplies one claim and an inline count of 7 even though the project has no document,
  // so the validator still gets a claim to fail on.
  hooks.extract_claims = [](std::string_view) {
    ClaimExtraction one;
    one.claims.push_back(new_claim("BR-9", RequirementKind::kBr, "x"));
    one.unparsed_inline_count = 7;
    return one;
  };
  // Throwing a double, which carries no text, gives the placeholder "<non-string panic payload>"
  // in the reason.
  hooks.validator.anchor_key = [](std::string_view) -> std::string { throw 3.5; };
  const ProvenanceAuditResult result = internal::verify_provenance(project.dir(), {}, hooks);
  EXPECT_EQ(test_support::verdict_reasons(result.report),
            std::vector<std::string>{"qg13_validator_panic: <non-string panic payload>"});
  EXPECT_EQ(result.report.verdicts[0].id, "BR-9");
  EXPECT_EQ(result.unparsed_inline_count, 7u);
  EXPECT_TRUE(result.brd_not_found);
  EXPECT_EQ(result.corpus_source, CorpusSource::kTypedArtifactStore);
}

// Every driver fact must be back at its empty-project default: no path, an empty corpus of kind
// kEmpty, the empty hash and the embedded-only allowlist digest. Only the one VALIDATOR-PANIC
// verdict carries the message.
void expect_driver_fail_closed(const ProvenanceAuditResult& result, std::string_view message) {
  ASSERT_EQ(result.report.verdicts.size(), 1u);
  const ClaimVerdict& v = result.report.verdicts[0];
  EXPECT_EQ(v.id, "VALIDATOR-PANIC");
  EXPECT_EQ(v.kind, RequirementKind::kBr);
  EXPECT_EQ(v.anchor_hash, "");
  EXPECT_EQ(v.mode, VerdictMode::rejected("qg13_validator_panic: " + std::string(message)));
  EXPECT_EQ(result.report.validator_panic, std::string(message));
  EXPECT_EQ(result.report.total, 1u);
  EXPECT_EQ(result.report.rejected, 1u);
  EXPECT_EQ(result.report.extracted_corpus_hash, kEmptySha256);
  EXPECT_EQ(result.report.allowlist_version_hash, embedded_only_digest());
  EXPECT_FALSE(result.brd_path.has_value());
  EXPECT_FALSE(result.brd_not_found);
  EXPECT_EQ(result.unparsed_inline_count, 0u);
  EXPECT_FALSE(result.synthesized_corpus);
  EXPECT_TRUE(result.corpus_empty);
  EXPECT_EQ(result.corpus_source, CorpusSource::kEmpty);
}

// Faults injected in the driver's own steps: guard A discards everything it computed.
TEST(VerifyProvenanceGuards, DriverFaultsAtEachStepFailClosed) {
  const Project project("acme-portal");
  project.write(kBrdPath, kBrd);
  project.write(".artifacts/extracted/a.txt", "Legacy text");

  {
    internal::AuditHooks hooks;
    hooks.find_brd = [](const std::string&) -> BrdLookup {
      throw std::runtime_error("lookup failed");
    };
    expect_driver_fail_closed(internal::verify_provenance(project.dir(), {}, hooks),
                              "lookup failed");
  }
  {
    internal::AuditHooks hooks;
    hooks.load_legacy = [](const std::string&) -> fennick::Result<std::vector<CorpusPage>> {
      throw 17;
    };
    expect_driver_fail_closed(internal::verify_provenance(project.dir(), {}, hooks),
                              "<non-string panic payload>");
  }
  {
    internal::AuditHooks hooks;
    hooks.build_allowlist = [](const AllowlistInputs&) -> EffectiveAllowlist {
      // The thrown string's text is kept as it is, tab included, with no escaping.
      throw std::string("allowlist\tbroke");
    };
    expect_driver_fail_closed(internal::verify_provenance(project.dir(), {}, hooks),
                              "allowlist\tbroke");
  }
  {
    internal::AuditHooks hooks;
    hooks.today = []() -> CalendarDate { throw "clock"; };
    expect_driver_fail_closed(internal::verify_provenance(project.dir(), {}, hooks), "clock");
  }
}

TEST(VerifyProvenanceGuards, ProductionHooksMatchThePublicEntry) {
  const Project project("acme-portal");
  project.write(kBrdPath, kBrd);
  project.write(".artifacts/corpus/a.json", extraction_json("Ledgerly"));
  // Default-constructed hooks must behave exactly as the public entry does, so they are the
  // production steps.
  EXPECT_EQ(internal::verify_provenance(project.dir(), {}, internal::AuditHooks{}),
            verify_provenance(project.dir(), std::nullopt));
}

// The bundled sample project shows each kind of outcome the command can reach.
TEST(VerifyProvenance, BundledSampleProject) {
  // Read straight from the source tree, so this test depends on the sample project's files as
  // committed.
  const std::string project = std::string(FENNICK_SOURCE_DIR) + "/examples/provenance-project";
  const ProvenanceAuditResult result = verify_provenance(project, std::nullopt);
  EXPECT_EQ(result.corpus_source, CorpusSource::kTypedArtifactStore);
  // The sample's three store files, sorted and joined by newlines.
  EXPECT_EQ(result.report.extracted_corpus_hash,
            crypto::sha256_hex("finance-procedures.json\ngrant-programme-guidelines.json\n"
                               "kickoff-meeting-notes.json"));
  EXPECT_EQ(result.unparsed_inline_count, 3u);
  // Seven claims reach every outcome the verdict_reasons list can show, including two duplicate
  // anchors.
  EXPECT_EQ(test_support::verdict_reasons(result.report),
            (std::vector<std::string>{"derived", "derived", "citation_unbound",
                                      "no_citation_for_external_entity", "duplicate_anchor",
                                      "duplicate_anchor", "derived"}));
  EXPECT_FALSE(result.report.validator_panic.has_value());
}

}  // namespace
}  // namespace fennick::provenance
