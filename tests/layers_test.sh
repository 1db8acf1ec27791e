#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The layers: the conversion library sits below the windows and the
# converter, and nothing of a window reaches it or the converter; inside
# the library, each folder includes only the folders below it. Its
# sources include no header of the window library or of either window, and
# the converter's program holds no code of the window library.
# Usage: layers_test.sh SOURCE_DIR QUENTRA_CONVERT WINDOW_LIBRARY
source "$(dirname "$0")/checks.sh"
source_dir=$1
convert=$2
window_library=$3

# Includes of project headers in FOLDER whose path does not begin with one
# of the allowed prefixes.
includes_outside() { # FOLDER ALLOWED-PREFIX...
    local folder=$1
    shift
    local allowed
    allowed=$(printf '%s|' "$@")
    grep -rnoE '#[[:space:]]*include[[:space:]]*"[^"]+/[^"]*"' "$source_dir/$folder" |
        grep -vE "\"(${allowed%|})" | sed "s|^$source_dir/||" || true
}

# Inside the library the arrows run one way: the run (conversion/) over
# reading notes into rows, over the formats, over the system layer. The
# system layer includes nothing above it; the formats nothing of reading
# or of the run; reading nothing of the run.
check "conversion/platform/ includes only itself" "" "$(includes_outside conversion/platform conversion/platform/)"
check "conversion/formats/ includes only itself and the platform" "" \
    "$(includes_outside conversion/formats conversion/formats/ conversion/platform/)"
check "conversion/reading/ includes only itself, the formats and the platform" "" \
    "$(includes_outside conversion/reading conversion/reading/ conversion/formats/ conversion/platform/)"
# The converter sits on the library alone; the shared window code on the
# library, not on either window.
check "cli/ includes only itself and the library" "" "$(includes_outside cli cli/ conversion/)"
check "window/ includes only itself and the library" "" "$(includes_outside window window/ conversion/)"

upward=$(grep -rnE '#[[:space:]]*include[[:space:]]*"(window|app|win32)/|#[[:space:]]*include[[:space:]]*"unit1\.h"' \
    "$source_dir/conversion" "$source_dir/cli" || true)
check "conversion/ and cli/ include no window header" "" "$upward"

if ! command -v nm >/dev/null; then
    echo "nm is missing" >&2
    exit 77
fi
# The window library's code, by its names: the layout and texts, the file
# choice and the run of the Start conversion button.
window_names='quentra::(main_window::|FileChoice::|ConversionRun::|DroppedNotesFile)'
# The names do find the window library's code where it is.
found=$(nm -C --defined-only "$window_library" 2>/dev/null | grep -cE "$window_names" || true)
check "the window library defines the names looked for" yes "$([ "$found" -gt 0 ] && echo yes || echo "no ($found)")"
window_code=$(nm -C "$convert" | grep -E "$window_names" || true)
check "quentra-convert links no window code" "" "$window_code"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
