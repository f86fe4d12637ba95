#!/usr/bin/env bash
# check-hardening.sh: checks that the shipped programs are hardened, and that no text from the
# instrument or the system can become a format string.
#
# Usage: tools/check-hardening.sh [--require-windows]
# Linux (build/release): pelmora-cli and zr614-sim are position-independent, have full RELRO
# (GNU_RELRO and BIND_NOW), a non-executable stack, the stack protector and fortified libc calls.
# Windows (build/windows-<arch>, when built; required with --require-windows): pelmora.exe and
# pelmora-cli.exe have ASLR (DYNAMIC_BASE, and HIGH_ENTROPY_VA on x86_64), DEP (NX_COMPAT), no
# section both writable and executable, and the stack protector.
# Sources: every printf-style call takes a string literal as its format.
set -uo pipefail
cd "$(dirname "$0")/.."

require_windows=0
[ "${1:-}" = --require-windows ] && require_windows=1
tools/ensure-packages.sh binutils binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 perl || exit 1

failures=0
fail() { echo "hardening: $*" >&2; failures=$((failures + 1)); }
pass() { echo "hardening: $*"; }

check_elf() {
  local exe=$1 header program dynamic symbols
  header=$(readelf -hW "$exe") && program=$(readelf -lW "$exe") && dynamic=$(readelf -dW "$exe") &&
    symbols=$(readelf --dyn-syms -W "$exe") || { fail "$exe: readelf failed"; return; }
  local ok=1
  grep -Eq '^\s*Type:\s+DYN' <<<"$header" || { fail "$exe: not position-independent (ELF type is not DYN)"; ok=0; }
  grep -q 'GNU_RELRO' <<<"$program" || { fail "$exe: no GNU_RELRO segment"; ok=0; }
  grep -Eq '\(BIND_NOW\)|\(FLAGS\)\s+.*BIND_NOW|\(FLAGS_1\)\s+.*\bNOW\b' <<<"$dynamic" ||
    { fail "$exe: relocations are not bound at load (no BIND_NOW): RELRO is only partial"; ok=0; }
  local stack
  stack=$(grep 'GNU_STACK' <<<"$program")
  if [ -z "$stack" ]; then
    fail "$exe: no GNU_STACK segment, so the stack may be executable"; ok=0
  elif grep -Eq '\sRWE\s' <<<"$stack"; then
    fail "$exe: executable stack (GNU_STACK RWE)"; ok=0
  fi
  grep -q '__stack_chk_fail' <<<"$symbols" || { fail "$exe: no stack protector (__stack_chk_fail not imported)"; ok=0; }
  grep -Eq '\s__[a-z0-9_]+_chk@' <<<"$symbols" || { fail "$exe: no fortified calls (no *_chk import: _FORTIFY_SOURCE off)"; ok=0; }
  [ $ok = 1 ] && pass "$exe: PIE, full RELRO, non-executable stack, stack protector, fortified calls"
}

check_pe() {
  local arch=$1 exe=$2 objdump=$2
  objdump=$arch-w64-mingw32-objdump
  local headers sections symbols
  headers=$("$objdump" -p "$exe") && sections=$("$objdump" -hw "$exe") && symbols=$("$objdump" -t "$exe") ||
    { fail "$exe: objdump failed"; return; }
  local ok=1 flag
  local flags=(DYNAMIC_BASE NX_COMPAT)
  [ "$arch" = x86_64 ] && flags+=(HIGH_ENTROPY_VA)
  for flag in "${flags[@]}"; do
    # objdump lists the DllCharacteristics that are set one to a line below the field.
    sed -n '/^DllCharacteristics/,/^SizeOfStackReserve/p' <<<"$headers" | grep -Eq "^\s+$flag\s*$" ||
      { fail "$exe: DllCharacteristics lacks $flag"; ok=0; }
  done
  # A section is executable when it holds CODE and writable when it is not READONLY.
  local wx
  wx=$(awk '$1 ~ /^[0-9]+$/ && /CODE/ && !/READONLY/ { print $2 }' <<<"$sections")
  [ -z "$wx" ] || { fail "$exe: sections both writable and executable: $wx"; ok=0; }
  if grep -q 'no symbols' <<<"$symbols"; then
    fail "$exe: stripped, so the stack protector cannot be seen"; ok=0
  # 32-bit Windows symbols carry one more leading underscore.
  elif ! grep -Eq '\s_?__stack_chk_(fail|guard)$' <<<"$symbols"; then
    fail "$exe: no stack protector (__stack_chk_fail and __stack_chk_guard absent)"; ok=0
  fi
  [ $ok = 1 ] && pass "$exe: ASLR, DEP, no writable code, stack protector"
}

for exe in build/release/cli/pelmora-cli build/release/sim/zr614-sim; do
  if [ -f "$exe" ]; then check_elf "$exe"; else fail "$exe is missing: run tools/build.sh release first"; fi
done

windows_found=0
for arch in x86_64 i686; do
  for exe in build/windows-$arch/app/pelmora.exe build/windows-$arch/cli/pelmora-cli.exe; do
    [ -f "$exe" ] || continue
    windows_found=1
    check_pe "$arch" "$exe"
  done
done
if [ $windows_found = 0 ]; then
  if [ $require_windows = 1 ]; then fail "no Windows program under build/windows-*: run make windows first"
  else echo "hardening: Windows programs not built; skipped"; fi
fi

# Every format of a printf-style call must be a string literal (or a choice between literals), or
# the format parameter of a variadic function that forwards it: text that the instrument or the
# system supplies must never be interpreted as a format.
read -r -d '' format_audit <<'PERL'
  my %format_arg = (Format => 0, printf => 0, vprintf => 0, fprintf => 1, vfprintf => 1, sprintf => 1,
                    vsprintf => 1, dprintf => 1, syslog => 1, wsprintfA => 1, wvsprintfA => 1,
                    snprintf => 2, vsnprintf => 2, _snprintf => 2);
  my $names = join("|", keys %format_arg);
  my $literal = qr/(?:(?:u8|L)?"(?:[^"\\]|\\.)*"\s*)+/;
  for my $file (@ARGV) {
    open(my $in, "<", $file) or die "$file: $!";
    my $text = do { local $/; <$in> };
    # Comments become blanks (line breaks kept) so that positions and line numbers stay.
    $text =~ s{("(?:[^"\\\n]|\\.)*"|\x27(?:[^\x27\\\n]|\\.)*\x27)|(//[^\n]*|/\*.*?\*/)}
              {defined $2 ? ($2 =~ s/[^\n]/ /gr) : $1}gse;
    while ($text =~ /(?<![\w])($names)\s*\(/g) {
      my ($name, $open) = ($1, pos($text) - 1);
      my $before = substr($text, 0, $-[0]);
      # A declaration or definition has a type (or Class::) before the name; a call does not.
      if ($before =~ /(\w+)::\s*$/s) { next unless $1 eq "std"; }
      else { next unless $before =~ /(?:\.|->|[;{}(,=!&|?:]|\breturn)\s*$/s; }
      my ($depth, $arg, @args) = (0, "");
      for (my $i = $open + 1; $i < length $text; ++$i) {
        my $rest = substr($text, $i);
        if ($rest =~ /^($literal|\x27(?:[^\x27\\]|\\.)*\x27)/) { $arg .= $1; $i += length($1) - 1; next; }
        my $c = substr($text, $i, 1);
        if ($c eq "(" || $c eq "[" || $c eq "{") { ++$depth; }
        elsif ($c eq ")" || $c eq "]" || $c eq "}") { if ($depth-- == 0) { push @args, $arg; last; } }
        elsif ($c eq "," && $depth == 0) { push @args, $arg; $arg = ""; next; }
        $arg .= $c;
      }
      my $format = $args[$format_arg{$name}] // "";
      $format =~ s/^\s+|\s+$//g;
      next if $format =~ /^$literal$/;
      next if $format =~ /^[^?]+\?\s*$literal:\s*$literal$/;
      next if $format =~ /^\w+$/ && $text =~ /\(\s*const\s+char\s*\*\s*\Q$format\E\s*,\s*(?:\.\.\.|va_list)/;
      my $line = 1 + ($before =~ tr/\n//);
      $format =~ s/\s+/ /g;
      print "$file:$line: $name takes \"$format\" as its format, not a literal\n";
    }
  }
PERL
audit=$(perl -e "$format_audit" $(find framework platform serial update ports sim cli app -name '*.cpp' -o -name '*.h' 2>/dev/null | sort))
if [ -n "$audit" ]; then
  fail "format strings that are not literals:"
  echo "$audit" >&2
else
  pass "every printf-style format in the program is a literal"
fi

[ $failures = 0 ] || { echo "hardening: $failures check(s) failed" >&2; exit 1; }
