# SPDX-License-Identifier: MIT
# Sourced by the shell tests that compare what they see with what they
# expect, case by case (bash): check counts and shows each difference.
passed=0
failed=0

check() { # NAME EXPECTED ACTUAL
    if [ "$2" == "$3" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        printf 'FAILED: %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"
    fi
}
