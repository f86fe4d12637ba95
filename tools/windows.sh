#!/usr/bin/env bash
# windows.sh: cross-builds the Windows programs with MinGW-w64 and checks what was linked.
#
# Usage: tools/windows.sh [x86_64|i686 ...]   (default: both; build/windows-<arch>)
# Each program must be one file that needs no DLL beside Windows' own, with ASLR and DEP on, and
# high-entropy addresses on the 64-bit build.
set -euo pipefail
cd "$(dirname "$0")/.."

archs=("$@")
[ ${#archs[@]} -gt 0 ] || archs=(x86_64 i686)

packages=(cmake make)
for arch in "${archs[@]}"; do
  case "$arch" in
    x86_64) packages+=(g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64) ;;
    i686) packages+=(g++-mingw-w64-i686 binutils-mingw-w64-i686) ;;
    *) echo "windows.sh: unknown architecture $arch" >&2; exit 2 ;;
  esac
done
tools/ensure-packages.sh "${packages[@]}"

# DLLs that every Windows has; anything else beside the program would have to be shipped with it.
system_dlls='^(kernel32|user32|gdi32|comctl32|advapi32|setupapi|winmm|msvcrt|shell32|ole32)\.dll$'

check_program() {
  local arch=$1 exe=$2 objdump=$3
  local headers dlls
  headers=$("$objdump" -p "$exe")
  local flags=(DYNAMIC_BASE NX_COMPAT)
  [ "$arch" = i686 ] || flags+=(HIGH_ENTROPY_VA)
  # objdump lists the set DllCharacteristics one to a line below the field.
  for flag in "${flags[@]}"; do
    grep -Eq "^\s+$flag\s*$" <<<"$headers" || { echo "$exe: $flag is off" >&2; return 1; }
  done
  dlls=$(sed -n 's/^\s*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z')
  if grep -Ev "$system_dlls" <<<"$dlls" | grep -q .; then
    echo "$exe needs DLLs that Windows does not carry:" $(grep -Ev "$system_dlls" <<<"$dlls") >&2
    return 1
  fi
  echo "$exe: one file; DLLs:" $dlls
}

for arch in "${archs[@]}"; do
  dir=build/windows-$arch
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-$arch.cmake -DCMAKE_BUILD_TYPE=Release \
    -DPELMORA_TESTS=OFF "$(tools/werror-option.sh)" --no-warn-unused-cli >/dev/null
  cmake --build "$dir" -j "$(nproc)"
  for exe in "$dir"/app/pelmora.exe "$dir"/cli/pelmora-cli.exe "$dir"/tests/windows/*.exe; do
    [ -f "$exe" ] || continue
    check_program "$arch" "$exe" "$arch-w64-mingw32-objdump"
  done
  [ -f "$dir/app/pelmora.exe" ] || { echo "windows.sh: $dir/app/pelmora.exe was not built" >&2; exit 1; }
  # One string stream links all of the C++ locale library statically: 1.6 MB of a 3 MB program.
  for exe in "$dir"/app/pelmora.exe "$dir"/cli/pelmora-cli.exe; do
    [ -f "$exe" ] || continue
    if "$arch-w64-mingw32-nm" "$exe" | grep -c ios_base >/dev/null; then
      echo "$exe links the C++ stream and locale library; split text by hand instead" >&2
      exit 1
    fi
  done
done
