# shellcheck shell=bash
# The version resource of a PE file read from its bytes, without Windows'
# help (the build reads it through Windows' version API under Wine; these
# read the same structures by hand, so that the two can be compared).

# The little-endian number of WIDTH bytes (2 or 4) at OFFSET of FILE.
le_number() {  # le_number FILE OFFSET WIDTH
  od -An -t "u$3" -j "$2" -N "$3" --endian=little "$1" | tr -d ' '
}

# The UTF-16 text of KEY followed by its NUL, as grep -P takes it.
utf16_key() { printf '%s' "$1" | sed 's/./&\\x00/g; s/$/\\x00\\x00/'; }

# The fixed file version a.b.c.d: VS_VERSION_INFO's VS_FIXEDFILEINFO, after
# the structure's header (length, value length, type: 6 bytes), its key
# "VS_VERSION_INFO" in UTF-16 with its NUL (32 bytes) and padding to four
# bytes; there the signature 0xFEEF04BD, the structure's version, then the
# file version's high and low doublewords.
pe_file_version() {  # pe_file_version FILE
  local at high low
  at=$(LC_ALL=C grep -obUaP "$(utf16_key VS_VERSION_INFO)" "$1" | head -n 1 | cut -d: -f1)
  [ -n "$at" ] || return 1
  at=$((at + 34))
  [ "$(le_number "$1" "$at" 4)" = $((0xFEEF04BD)) ] || return 1
  high=$(le_number "$1" $((at + 8)) 4)
  low=$(le_number "$1" $((at + 12)) 4)
  echo "$((high >> 16)).$((high & 65535)).$((low >> 16)).$((low & 65535))"
}

# The languages of VarFileInfo\Translation, decimal and comma-separated (the
# Var structure: length, value length, type, "Translation" in UTF-16 with its
# NUL, padding to four bytes, then one language and code page per doubleword).
pe_languages() {  # pe_languages FILE
  local at bytes i out=""
  at=$(LC_ALL=C grep -obUaP "$(utf16_key Translation)" "$1" | head -n 1 | cut -d: -f1)
  [ -n "$at" ] || return 1
  bytes=$(le_number "$1" $((at - 4)) 2)
  for ((i = 0; i < bytes; i += 4)); do
    out+="${out:+,}$(le_number "$1" $((at + 26 + i)) 2)"
  done
  echo "${out:-0}"
}
