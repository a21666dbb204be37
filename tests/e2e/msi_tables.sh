#!/usr/bin/env bash
# The Windows Installer packages' tables against the files they carry:
#
# - every PE file of the File table has its Version and Language, equal to
#   the version resource of the file packed (read here from its bytes; the
#   build reads it through Windows' version API), and the DLLs keep their
#   fixed file versions (Ambrix 1.0.0.14, Switchyard 1.0.0.2); no other file
#   has a version;
# - ProductVersion is the product's version, and no Upgrade row that removes
#   a product (one without OnlyDetect) reaches this version or beyond;
# - the settings window AmbrixSettings.exe is the package's width, and the
#   Start menu folder Ambrix of every user holds its two entries (the
#   settings window, the log folder), which the uninstallation removes with
#   the folder.
#
#   msi_tables.sh WORK_DIR PRODUCT_VERSION MSI...
set -uo pipefail
WORK="$(realpath -m "$1")"
VERSION="$2"
shift 2
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$ROOT/tests/support/pe_version.sh"
source "$ROOT/tests/e2e/e2e-expect.sh"
mkdir -p "$WORK"

# -1, 0 or 1 as version A is lower than, equal to or higher than B (numbers
# compared field by field, a missing field counting as 0).
version_compare() {  # version_compare A B
  local IFS=.
  local -a a=($1) b=($2)
  local i
  for ((i = 0; i < 4; i++)); do
    ((${a[i]:-0} < ${b[i]:-0})) && { echo -1; return; }
    ((${a[i]:-0} > ${b[i]:-0})) && { echo 1; return; }
  done
  echo 0
}

# The rows of TABLE of MSI without its three header lines, the fields
# separated by US (a tab is white space to read, which would merge empty
# fields).
table() { msiinfo export "$1" "$2" | tr -d '\r' | tail -n +4 | tr '\t' '\037'; }

check_package() {  # check_package MSI
  local msi="$1" dir="$WORK/$(basename "$1" .msi)"
  rm -rf "$dir"
  mkdir -p "$dir"
  msiextract -C "$dir" "$msi" >/dev/null || { echo "  msiextract failed"; return 1; }
  local product_version
  product_version=$(table "$msi" Property | awk -F'\037' '$1 == "ProductVersion" { print $2 }')
  expect "ProductVersion is the product's version" equals "$product_version" "$VERSION" || return 1

  local pe=0 key name version language path want_version want_language
  while IFS=$'\037' read -r key _ name _ version language _; do
    name=${name#*|}
    path=$(find "$dir" -type f -name "$name" | head -n 1)
    [ -n "$path" ] || { echo "  $key ($name) not packed"; return 1; }
    if [ "$(head -c 2 "$path")" = MZ ]; then
      pe=$((pe + 1))
      # The settings window is versioned once it carries a version resource
      # (installer/CMakeLists.txt).
      if [ "$name" = AmbrixSettings.exe ] && ! pe_file_version "$path" >/dev/null; then
        expect "$key (no version resource yet) unversioned" equals "$version$language" "" || return 1
        continue
      fi
      want_version=$(pe_file_version "$path") || { echo "  $name: no version resource"; return 1; }
      want_language=$(pe_languages "$path") || want_language=0
      expect "$key's Version is its file version" equals "$version" "$want_version" || return 1
      expect "$key's Language is its languages" equals "$language" "$want_language" || return 1
      case $name in
        Ambrix.dll | Ambrix64.dll) expect "$name keeps its file version" equals "$version" 1.0.0.14 || return 1 ;;
        Switchyard.dll | Switchyard64.dll) expect "$name keeps its file version" equals "$version" 1.0.0.2 || return 1 ;;
      esac
    else
      expect "$key ($name) unversioned" equals "$version" "" || return 1
    fi
  done < <(table "$msi" File)
  local want_pe=4 machine=$((0x14c))
  [[ $(table "$msi" File) == *Switchyard64.dll* ]] && want_pe=7 machine=$((0x8664))
  expect "every PE file checked ($want_pe)" equals "$pe" "$want_pe" || return 1
  expect "the package's width in its template" \
    equals "$(msiinfo suminfo "$msi" | sed -n 's/^Template: \([^;]*\);.*/\1/p')" \
    "$( ((machine == 0x8664)) && echo x64 || echo Intel)" || return 1
  local settings
  settings=$(find "$dir" -type f -name AmbrixSettings.exe)
  expect "one settings window packed" equals "$(grep -c . <<<"$settings")" 1 || return 1
  expect "the settings window of the package's width" \
    equals "$(le_number "$settings" $(($(le_number "$settings" 60 4) + 4)) 2)" "$machine" || return 1

  # The Start menu: Shortcut (Shortcut, Directory_, Name, Component_, Target,
  # Arguments, Description, Hotkey, Icon_, IconIndex, ShowCmd, WkDir) in the
  # folder Ambrix under ProgramMenuFolder, whose component removes the
  # folder on uninstallation (RemoveFile: no file name, InstallMode 2).
  local folder component
  folder=$(table "$msi" Directory | awk -F'\037' '$2 == "ProgramMenuFolder" && $3 == "Ambrix" { print $1 }')
  expect "a folder Ambrix in the Start menu" test -n "$folder" || return 1
  # Every user's, as the package installs per machine.
  expect "ALLUSERS=1" equals "$(table "$msi" Property | awk -F'\037' '$1 == "ALLUSERS" { print $2 }')" 1 || return 1
  expect "its entries: the settings window and the log folder" \
    equals "$(table "$msi" Shortcut | awk -F'\037' -v d="$folder" '$2 == d { print $3 "|" $5 "|" $12 }' | LC_ALL=C sort)" \
    "$(printf '%s\n' 'Ambrix Settings|[INSTALLDIR]AmbrixSettings.exe|INSTALLDIR' 'Ambrix activity log|[LOGFOLDER]|INSTALLDIR')" ||
    return 1
  component=$(table "$msi" Shortcut | awk -F'\037' -v d="$folder" '$2 == d { print $4 }' | sort -u)
  expect "both in one component" equals "$(grep -c . <<<"$component")" 1 || return 1
  expect "that component in the folder" \
    equals "$(table "$msi" Component | awk -F'\037' -v c="$component" '$1 == c { print $3 }')" "$folder" || return 1
  expect "the folder removed on uninstallation" \
    equals "$(table "$msi" RemoveFile | awk -F'\037' -v c="$component" -v d="$folder" '$2 == c && $4 == d { print $3 "|" $5 }')" \
    "|2" || return 1

  # Upgrade: UpgradeCode, VersionMin, VersionMax, Language, Attributes,
  # Remove, ActionProperty. 2: OnlyDetect; 512: VersionMaxInclusive.
  local code min max attributes property removing=0
  while IFS=$'\037' read -r code min max _ attributes _ property; do
    ((attributes & 2)) && continue
    removing=$((removing + 1))
    expect "$property has an upper bound" test -n "$max" || return 1
    case $(version_compare "$max" "$product_version") in
      1) echo "  $property removes versions up to $max, above $product_version"; return 1 ;;
      0) expect "$property stops below this version" test $((attributes & 512)) -eq 0 || return 1 ;;
    esac
  done < <(table "$msi" Upgrade)
  expect "one row removes older products" equals "$removing" 1 || return 1
}

failed=0
for msi in "$@"; do
  if check_package "$msi" >"$WORK/check.out" 2>&1; then
    echo "PASS $(basename "$msi")"
  else
    echo "FAIL $(basename "$msi")"
    sed 's/^/    /' "$WORK/check.out"
    failed=$((failed + 1))
  fi
done
[ "$failed" -eq 0 ]
