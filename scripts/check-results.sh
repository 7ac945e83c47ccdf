# Check results, shared by the test scripts (sourced, not run): pass LABEL, fail LABEL [DETAIL...],
# check LABEL COMMAND... (passes when the command succeeds); PASSED and FAILED count them.
PASSED=0
FAILED=0
pass() { PASSED=$((PASSED + 1)); echo "  ok   $1"; }
fail() {
  FAILED=$((FAILED + 1))
  echo "  FAIL $1"
  shift
  (($#)) && printf '%s\n' "$@" | sed 's/^/       /'
  return 0
}
check() {
  local label=$1
  shift
  if "$@"; then pass "$label"; else fail "$label"; fi
}
