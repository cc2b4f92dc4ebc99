#!/usr/bin/env bash
# Whole runs of `fennick verify-provenance` on small projects whose report or records grow far
# past the input: 9,826 entity candidates that each hit every one of 300 (and 800) corpus
# documents with long source paths, so that the report holds one line per candidate and document,
# once as case variants of 20 words and once as 9,826 words that stay distinct in lower case (so
# each is searched and its records held on its own); a BRD of 2,000,000 empty claims; one entity
# candidate of 50 MB; one typed document whose metadata and page geometry hold arrays of
# 10,000,000 elements each. Wall time, peak memory, the
# outcome (exit code or signal) and the report's size and SHA-256 (counted from the pipe, never
# stored) for this build and, in the same run, for a baseline binary (the yardstick column), each
# one fresh process under a time and an address-space limit.
#   bench/provenance_memory.sh [BUILD_DIR]                          (default: build)
#   BASELINE_REV=0347ea5 TIMEOUT=120 MEMORY_MB=4096 bench/provenance_memory.sh build
#   DOCUMENTS="300 800" LARGE_DOCUMENTS_MB=2560 CLAIMS=2000000 CANDIDATE_MB=50 \
#   FREE_FORM_ELEMENTS=10000000 bench/provenance_memory.sh build
# The yardstick (bench/lib/baseline.sh): BASELINE names a binary, BASELINE_REV a git revision
# built once into BUILD_DIR/baseline-REV; without either the yardstick column is "-".
# Targets: 300 documents under 512 MB, the distinct words over 300 documents under 256 MB; 800
# documents under LARGE_DOCUMENTS_MB of address space end with an exit code, never a signal; the
# claims under 512 MB and the candidate under 256 MB, each within 10 s, with the report unchanged;
# the document of free-form arrays within 4x the project and 5 s, the claim it supports derived.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib/baseline.sh
build=${1:-build}
timeout_s=${TIMEOUT:-120}
memory_mb=${MEMORY_MB:-4096}
large_documents_mb=${LARGE_DOCUMENTS_MB:-2560}
document_counts=${DOCUMENTS-300 800}
claims=${CLAIMS:-2000000}
candidate_mb=${CANDIDATE_MB:-50}
free_form_elements=${FREE_FORM_ELEMENTS:-10000000}
fennick="$build/cli/fennick"
for need in "$fennick" /usr/bin/time timeout prlimit awk sha256sum; do
  command -v "$need" >/dev/null || { echo "provenance_memory: $need is missing" >&2; exit 2; }
done
resolve_baseline "$build"
baseline=$BASELINE_BIN

work=$(mktemp -d "${TMPDIR:-/tmp}/fennick-provenance-memory.XXXXXX")
trap 'rm -rf "$work"' EXIT

mb() { awk -v b="$1" 'BEGIN { if (b < 1e5) printf "%d bytes", b; else printf "%.1f MB", b / 1e6 }'; }

# One run of BIN on PROJECT under LIMIT_MB of address space; sets RESULT to "time, peak, outcome,
# report size (sha256 prefix)" and prints the full digest. The outcome carries "panic" when the
# report holds the validator's fail-closed reason. The report only passes through a pipe.
measure() {
  local label=$1 bin=$2 limit_mb=$3 project=$4
  rm -f "$work/sha" "$work/bytes" "$work/panics"
  { /usr/bin/time -o "$work/time" -f '%e %M %x' timeout "$timeout_s" \
    prlimit --as=$((limit_mb * 1024 * 1024)) "$bin" verify-provenance --project "$project" \
    2>/dev/null </dev/null || true; } | tee >(sha256sum | cut -d' ' -f1 >"$work/sha") \
    >(grep -c -F qg13_validator_panic >"$work/panics") | wc -c >"$work/bytes"
  # The digest and the count are written by processes of their own once the pipe closes.
  local i
  for ((i = 0; i < 600; i++)); do
    [ -s "$work/sha" ] && [ -s "$work/panics" ] && break
    sleep 0.1
  done
  local wall peak code signal outcome bytes sha
  read -r wall peak code < <(tail -n 1 "$work/time")
  signal=$(sed -n 's/^Command terminated by signal \([0-9]*\)$/\1/p' "$work/time")
  [ -n "$signal" ] && code=$((128 + signal))
  case "$code" in
    124) outcome="timed out"; wall="> $timeout_s" ;;
    134) outcome="SIGABRT" ;;
    137) outcome="SIGKILL" ;;
    *) [ "$code" -gt 128 ] && outcome="signal $((code - 128))" || outcome="exit $code" ;;
  esac
  bytes=$(cat "$work/bytes")
  [ "$(cat "$work/panics" 2>/dev/null || echo 0)" -eq 0 ] || outcome="$outcome, panic"
  sha=$(cat "$work/sha" 2>/dev/null || echo -)
  RESULT="$wall s, $(awk -v k="$peak" 'BEGIN { printf "%.0f MB", k / 1024 }') peak, $outcome, report $(mb "$bytes") (sha256 ${sha:0:16})"
  printf '  %s: %s\n  %s report: %s bytes, sha256 %s\n' "$label" "$RESULT" "$label" "$bytes" "$sha"
}

# A case: its name, its size, the address-space limit in MB, the project. Prints the detail
# lines and one table row.
bench_case() {
  local what=$1 size=$2 limit_mb=$3 project=$4
  echo "== $what ($size; ${limit_mb} MB address space)"
  measure after "$fennick" "$limit_mb" "$project"
  local after=$RESULT before="-"
  if [ -n "$baseline" ]; then
    measure before "$baseline" "$limit_mb" "$project"
    before="before: $RESULT"
  fi
  local wall peak rest
  IFS=, read -r wall peak rest <<<"$after"
  printf 'row: provenance memory: %s (after:%s)\t%s\t%s (one run)\t-\t%s\t%s\n' \
    "$what" "$rest" "$size" "$wall" "${peak# }" "$before"
}

# Wraps $1/text.txt (lower-case letters, digits, blanks and "\n" only) into the typed corpus
# document $1/.artifacts/corpus/NAME.
pack_document() {
  awk 'BEGIN { printf "{\"text\":\"" } NR > 1 { printf "\\n" } { printf "%s", $0 }
    END { printf "\",\"metadata\":{},\"extractor\":{\"kind\":\"bench\",\"version\":\"1\"}}" }' \
    "$1/text.txt" >"$1/.artifacts/corpus/$2"
  rm "$1/text.txt"
}

project_size() { mb "$(find "$1" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')"; }

# 1. Candidates times documents. 20 base words of nine lower-case letters; candidate i spells
# base word int(i / 511) with the letters of the bits of i % 511 + 1 in capitals, so the 9,826
# candidates are distinct as written and every one lower-cases to a base word. Claims of 100
# candidates; each document holds the lower-cased line of one claim and the 20 base words, so
# every candidate hits every document. The documents' names are long: the report names the
# document on each of its candidate-and-document lines.
candidates=9826
base_words='function base(b) { return "zq" substr(a, b % 26 + 1, 1) substr(a, (b * 7 + 3) % 26 + 1, 1) \
  "xkvjw" }
  function candidate(i,   b, m, w, k, c) { b = int(i / 511); m = i % 511 + 1; w = base(b)
    c = ""; for (k = 1; k <= 9; k++) { c = c (int(m / 2 ^ (k - 1)) % 2 ? toupper(substr(w, k, 1)) : substr(w, k, 1)) }
    return c }'
make_documents_project() {
  local project=$1 documents=$2
  mkdir -p "$project/requirements" "$project/.artifacts/corpus"
  awk -v n="$candidates" "$base_words"'
    BEGIN { a = "abcdefghijklmnopqrstuvwxyz"; print "# BRD\n"
      for (c = 0; c * 100 < n; c++) {
        printf "### BR-%04d: Names\n\nThe system shall send to", c + 1
        for (i = c * 100; i < c * 100 + 100 && i < n; i++) printf " %s", candidate(i)
        # A lower-case word of its own, so that no two claims share an anchor.
        printf " for item%04d.\n\n", c + 1
      } }' >"$project/requirements/business-requirements-document.md"
  local d name
  for ((d = 0; d < documents; d++)); do
    awk -v n="$candidates" -v d="$d" "$base_words"'
      BEGIN { a = "abcdefghijklmnopqrstuvwxyz"; claims = int((n + 99) / 100); c = d % claims
        line = "the system shall send to"
        for (i = c * 100; i < c * 100 + 100 && i < n; i++) line = line " " tolower(candidate(i))
        line = line " and"
        for (b = 0; b * 511 < n; b++) line = line " " base(b)
        print line }' >"$project/text.txt"
    name=$(printf 'document-%04d-%s.json' "$d" "$(printf '%0220d' 0 | tr 0 n)")
    pack_document "$project" "$name"
  done
}

# 1b. The same counts with candidates that stay distinct in lower case: the distinct substrings,
# 3 to 60 letters long, of one line of 200 consonants, each capitalised. The seed of the line's
# generator gives exactly 9,826 of them, none of which is a consonant-only word of the embedded
# allowlist ("ssl", "html", ...). Every document holds the line, so every candidate hits every
# document once.
line_seed=73
substrings='function consonants(seed,   c, x, s, k) { c = "bcdfghjklmnpqrstvwxyz"; x = seed; s = ""
    for (k = 0; k < 200; k++) { x = (x * 16807) % 2147483647; s = s substr(c, x % 21 + 1, 1) }
    return s }
  function distinct_substrings(line, words,   seen, n, l, i, w) { n = 0
    for (l = 3; l <= 60; l++) for (i = 1; i + l - 1 <= length(line); i++) {
      w = substr(line, i, l); if (!(w in seen)) { seen[w] = 1; words[n++] = w } }
    return n }'
make_substrings_project() {
  local project=$1 documents=$2
  mkdir -p "$project/requirements" "$project/.artifacts/corpus"
  awk -v seed="$line_seed" "$substrings"'
    BEGIN { n = distinct_substrings(consonants(seed), words); print "# BRD\n"
      for (c = 0; c * 100 < n; c++) {
        printf "### BR-%04d: Names\n\nThe system shall send to", c + 1
        for (i = c * 100; i < c * 100 + 100 && i < n; i++) {
          printf " %s%s", toupper(substr(words[i], 1, 1)), substr(words[i], 2)
        }
        printf " for item%04d.\n\n", c + 1
      } }' >"$project/requirements/business-requirements-document.md"
  local d name
  for ((d = 0; d < documents; d++)); do
    awk -v seed="$line_seed" "$substrings"'BEGIN { print consonants(seed) }' >"$project/text.txt"
    name=$(printf 'document-%04d-%s.json' "$d" "$(printf '%0222d' 0 | tr 0 n)")
    pack_document "$project" "$name"
  done
}

for n in $document_counts; do
  limit=$memory_mb
  [ "$n" -gt 300 ] && limit=$large_documents_mb
  p="$work/documents-$n"
  make_documents_project "$p" "$n"
  bench_case "$candidates candidates each hitting $n documents" \
    "$(project_size "$p"), $n documents" "$limit" "$p"
  rm -rf "$p"
  p="$work/substrings-$n"
  make_substrings_project "$p" "$n"
  bench_case "$candidates distinct lower-case candidates each hitting $n documents" \
    "$(project_size "$p"), $n documents" "$limit" "$p"
  rm -rf "$p"
done

# 2. Claims with no text: "### BR-1" to "### BR-2000000", one line each.
p="$work/claims"
mkdir -p "$p/requirements" "$p/.artifacts/corpus"
awk -v n="$claims" 'BEGIN { for (i = 1; i <= n; i++) printf "### BR-%d\n", i }' \
  >"$p/requirements/business-requirements-document.md"
echo "a short document" >"$p/text.txt"
pack_document "$p" doc.json
bench_case "$claims empty claims" "$(project_size "$p")" "$memory_mb" "$p"
rm -rf "$p"

# 3. One entity candidate of CANDIDATE_MB MB: a capital and then lower-case letters, longer than
# any corpus line.
p="$work/candidate"
mkdir -p "$p/requirements" "$p/.artifacts/corpus"
awk -v n="$((candidate_mb * 1000000))" 'BEGIN {
  w = "abcdefghijklmnopqrstuvwxyz"; while (length(w) < n) w = w w; w = substr(w, 1, n - 1)
  printf "# BRD\n\n### BR-0001: One word\n\nThe system shall use Q%s.\n", w }' \
  >"$p/requirements/business-requirements-document.md"
echo "a short document that names no candidate" >"$p/text.txt"
pack_document "$p" doc.json
bench_case "one entity candidate of $candidate_mb MB" "$(project_size "$p")" "$memory_mb" "$p"
rm -rf "$p"

# 4. One typed document whose metadata holds {"x":[0,0,...]} and whose one page's geometry holds
# [0,0,...], FREE_FORM_ELEMENTS elements each; its text names the one entity of the BRD's claim,
# which is derived only when the document reads.
p="$work/free-form"
mkdir -p "$p/requirements" "$p/.artifacts/corpus"
printf '# Business Requirements Document\n\n### BR-001: exports\n\nThe system shall export reports to Quarvex.\n' \
  >"$p/requirements/business-requirements-document.md"
awk -v n="$free_form_elements" 'function zeros(   i) { printf "["; for (i = 1; i < n; i++) printf "0,"
    if (n > 0) printf "0"; printf "]" }
  BEGIN { printf "{\"text\":\"Reports go to Quarvex.\",\"pages\":[{\"index\":0,\"text\":\"Reports go to Quarvex.\",\"bbox\":"
    zeros(); printf "}],\"metadata\":{\"x\":"; zeros()
    printf "},\"extractor\":{\"kind\":\"bench\",\"version\":\"1\"}}" }' >"$p/.artifacts/corpus/doc.json"
derived=$("$fennick" verify-provenance --project "$p" 2>&1 >/dev/null |
  sed -n 's/^provenance audit: total=\([0-9]*\) derived=\([0-9]*\).*/\2 of \1 claims derived/p')
bench_case "one document of $free_form_elements-element metadata and geometry arrays, $derived" \
  "$(project_size "$p")" "$memory_mb" "$p"
rm -rf "$p"
