#!/usr/bin/env bash
# build-guest.sh: puts together the guest of the USB bench from Debian's packages: Debian's own kernel
# and its USB modules, busybox, udev's systemd-udevd with its libraries and rules, the package's
# 70-pelmora.rules, ModemManager with the D-Bus system bus, a statically linked pelmora-cli and the
# benchmarks' yardstick with the image it sends. Cached in build/usb-guest; built again whenever one of its inputs changes. Prints nothing but what it does when it builds.
# With USB_GUEST_ARCH=arm64 the guest is Debian's arm64 one in build/usb-guest-arm64: its kernel,
# busybox, udev and their libraries from Debian's arm64 packages, and the arm64 Debian package of
# pelmora (the cross build's) in /pelmora.deb, for the case to install with dpkg -i.
set -euo pipefail
cd "$(dirname "$0")/../.."
arch=${USB_GUEST_ARCH:-amd64}
out=build/usb-guest
[ "$arch" = amd64 ] || out=build/usb-guest-$arch
foreign=$out/foreign/root
modules=(usb-common usbcore xhci-hcd xhci-pci cdc-acm usbserial ftdi_sio)
# The rules that the bench relies on: the default group and mode of the nodes, the serial ports'
# by-id links, the drivers loaded on demand, and the package's rule.
udev_rules=(50-udev-default.rules 60-serial.rules 80-drivers.rules)

tools/ensure-packages.sh busybox-static udev cpio gzip file cmake g++ make pkg-config libusbredirparser-dev \
  dbus-daemon

# The kernel: the package that linux-image-amd64 depends on now, fetched and unpacked into build/
# so that the machine's own /boot stays as it is.
kernel_package=$(apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-[0-9]/ { print $2; exit }')
if [ "$arch" != amd64 ]; then
  meta=$(tests/usb/foreign-debs.sh "$arch" "$out/foreign" "linux-image-$arch")
  kernel_package=$(dpkg-deb -f "$meta" Depends | grep -o "linux-image-[0-9][^ ,]*")
  mkdir -p "$out/debs"
  cp "$(tests/usb/foreign-debs.sh "$arch" "$out/foreign" "$kernel_package")" "$out/debs/"
  rm -rf "$foreign"
  for deb in $(tests/usb/foreign-debs.sh "$arch" "$out/foreign" busybox-static udev libc6 libkmod2 libacl1 \
                 libblkid1 libcap2 libselinux1 libzstd1 liblzma5 libssl3 libpcre2-8-0 libstdc++6 libgcc-s1); do
    dpkg-deb -x "$deb" "$foreign"
  done
elif [ -z "$kernel_package" ]; then
  apt-get update -qq
  kernel_package=$(apt-cache depends linux-image-amd64 | awk '/Depends: linux-image-[0-9]/ { print $2; exit }')
fi
kernel_version=${kernel_package#linux-image-}
mkdir -p "$out/debs"
if ! ls "$out/debs/${kernel_package}_"*.deb >/dev/null 2>&1; then
  echo "usb guest: fetching $kernel_package"
  # Lists older than the archive name a package that is gone from it: read them again once.
  (cd "$out/debs" && apt-get download -qq "$kernel_package" >/dev/null 2>&1) ||
    (apt-get update -qq && cd "$out/debs" && apt-get download -qq "$kernel_package" >/dev/null 2>&1)
fi
kernel_deb=$(ls "$out/debs/${kernel_package}_"*.deb | tail -n 1)

busybox=/bin/busybox udevadm=/bin/udevadm rules_dir=/lib/udev/rules.d
if [ "$arch" != amd64 ]; then
  busybox=$foreign/bin/busybox udevadm=$foreign/bin/udevadm rules_dir=$foreign/lib/udev/rules.d
  # The package as it is released, from the cross build.
  tools/ensure-packages.sh dpkg-dev
  tools/cross.sh "$arch" pelmora-cli zr614-sim >/dev/null
  rm -rf "$out/deb"
  DESTDIR=$out/deb cmake --install "build/$arch" --prefix /usr >/dev/null
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s) tools/make_deb.sh "$out/deb" 1.0-1 \
    "$out/pelmora.deb" "$arch"
  cli=$out/pelmora.deb
else
# ModemManager as a desktop runs it, from Debian's packages fetched into build/ (the libraries of
# its own that the machine lacks come with it; the rest the machine has).
mm_packages=(modemmanager libmm-glib0 libmbim-glib4 libqmi-glib5 libqrtr-glib0 libgudev-1.0-0)
mkdir -p "$out/debs/mm"
for package in "${mm_packages[@]}"; do
  ls "$out/debs/mm/${package}_"*.deb >/dev/null 2>&1 && continue
  echo "usb guest: fetching $package"
  (cd "$out/debs/mm" && apt-get download -qq "$package" >/dev/null 2>&1) ||
    (apt-get update -qq && cd "$out/debs/mm" && apt-get download -qq "$package" >/dev/null 2>&1)
done

# pelmora-cli and the yardstick linked statically, in a build directory of its own so that the
# shipped build stays as it is; the check below shows that the project's hardening flags leave the
# static link as it is.
cmake -S . -B build/usb-static -DCMAKE_BUILD_TYPE=Release -DPELMORA_TESTS=OFF \
  -DCMAKE_EXE_LINKER_FLAGS=-static-pie >/dev/null
# glibc warns that a static getgrgid_r needs its NSS modules at run time; the guest's groups are
# in /etc/group, which the built-in files module reads. The log is shown only on a failure.
if ! cmake --build build/usb-static -j "$(nproc)" --target pelmora-cli zr614-yardstick >build/usb-static/build.log 2>&1; then
  cat build/usb-static/build.log >&2
  exit 1
fi
cli=build/usb-static/cli/pelmora-cli
if ! file "$cli" | grep -q 'static-pie linked'; then
  echo "usb guest: $cli is not linked statically" >&2
  exit 1
fi
yardstick=build/usb-static/tools/yardstick/zr614-yardstick
fi

amd64_inputs=()
[ "$arch" != amd64 ] || amd64_inputs=("$out"/debs/mm/*.deb /usr/bin/dbus-daemon "$yardstick" res/firmware-3.01.hex)
inputs=$(sha256sum "$kernel_deb" "$busybox" "$udevadm" "$cli" packaging/70-pelmora.rules \
  tests/usb/guest-init tests/usb/build-guest.sh "${udev_rules[@]/#/$rules_dir/}" "${amd64_inputs[@]}" | sha256sum)
if [ -f "$out/inputs" ] && [ "$(cat "$out/inputs")" = "$inputs" ] && [ -f "$out/initrd.gz" ]; then
  exit 0
fi
echo "usb guest: building the initramfs for $kernel_version"

rm -rf "$out/kernel" "$out/root"
dpkg-deb -x "$kernel_deb" "$out/kernel"
cp "$out/kernel/boot/vmlinuz-$kernel_version" "$out/vmlinuz"

root=$out/root
mkdir -p "$root"/{bin,sbin,etc/udev/rules.d,lib/modules,lib/udev/rules.d,lib/systemd,proc,sys,dev,run,tmp,root}
cp "$busybox" "$root/bin/busybox"
cp tests/usb/guest-init "$root/init"
chmod 755 "$root/init"

# The modules in the order they load, each after those it depends on. Debian compresses them in
# some releases; busybox's insmod takes them plain.
module_dir=$out/kernel/lib/modules/$kernel_version
loaded=" "
: >"$root/lib/modules/order"
for name in "${modules[@]}"; do
  file=$(find "$module_dir" -name "$name.ko" -o -name "$name.ko.xz" | head -n 1)
  [ -n "$file" ] || { echo "usb guest: no module $name in $kernel_package" >&2; exit 1; }
  case $file in
    *.xz) xz -dc "$file" >"$root/lib/modules/$name.ko" ;;
    *) cp "$file" "$root/lib/modules/$name.ko" ;;
  esac
  for needed in $(tr '\0' '\n' <"$root/lib/modules/$name.ko" | sed -n 's/^depends=//p' | tr ',' ' '); do
    case $loaded in
      *" $needed "*) ;;
      *) echo "usb guest: $name needs $needed, which is not loaded before it" >&2; exit 1 ;;
    esac
  done
  loaded="$loaded$name "
  echo "$name" >>"$root/lib/modules/order"
done

# udev: the one binary that is udevadm and systemd-udevd, and every library that it loads.
cp "$udevadm" "$root/bin/udevadm"
ln -s /bin/udevadm "$root/lib/systemd/systemd-udevd"
if [ "$arch" = amd64 ]; then
  for lib in $(ldd /bin/udevadm | grep -o '/[^ ]*'); do
    mkdir -p "$root$(dirname "$lib")"
    cp -L "$lib" "$root$lib"
  done
else
  # Every library of the packages fetched: udev's, and the C and C++ libraries that the package's
  # programs need.
  triplet=$(dpkg-architecture -a "$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)
  mkdir -p "$root/usr/lib" "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  cp -a "$foreign/lib/$triplet" "$foreign"/lib/ld-linux-* "$root/lib/"
  cp -a "$foreign/usr/lib/$triplet" "$root/usr/lib/"
  : >"$root/var/lib/dpkg/status"
fi
for rule in "${udev_rules[@]}"; do cp "$rules_dir/$rule" "$root/lib/udev/rules.d/"; done
[ "$arch" != amd64 ] || cp packaging/70-pelmora.rules "$root/lib/udev/rules.d/"
printf 'root:x:0:0:root:/root:/bin/sh\nbench:x:1000:1000:bench:/tmp:/bin/sh\n' >"$root/etc/passwd"
printf 'root:x:0:\ntty:x:5:\ndialout:x:20:\nbench:x:1000:\n' >"$root/etc/group"

if [ "$arch" = amd64 ]; then
cp "$cli" "$root/bin/pelmora-cli"
cp "$yardstick" "$root/bin/zr614-yardstick"
cp res/firmware-3.01.hex "$root/firmware-3.01.hex"

# ModemManager with its generic plugin, which probes any port for AT commands, and its rule that
# marks the candidate ports; dbus-daemon for its system bus, on a configuration that lets every
# local process in (guest-lib.sh starts both). Each binary's libraries come from the unpacked
# packages first, then from the machine.
mm_stage=$PWD/$out/mm
rm -rf "$mm_stage"
for deb in "$out"/debs/mm/*.deb; do dpkg-deb -x "$deb" "$mm_stage"; done
mm_libdir=usr/lib/x86_64-linux-gnu
mkdir -p "$root/usr/sbin" "$root/$mm_libdir/ModemManager" "$root/etc/dbus-1"
cp "$mm_stage/usr/sbin/ModemManager" "$root/usr/sbin/ModemManager"
cp "$mm_stage/$mm_libdir/ModemManager/libmm-plugin-generic.so" "$root/$mm_libdir/ModemManager/"
cp "$mm_stage/lib/udev/rules.d/80-mm-candidate.rules" "$root/lib/udev/rules.d/"
cp /usr/bin/dbus-daemon "$root/bin/dbus-daemon"
for binary in "$mm_stage/usr/sbin/ModemManager" /usr/bin/dbus-daemon; do
  for lib in $(LD_LIBRARY_PATH=$mm_stage/$mm_libdir ldd "$binary" | grep -o '/[^ ]*'); do
    target=/${lib#"$mm_stage"/}
    mkdir -p "$root$(dirname "$target")"
    cp -L "$lib" "$root$target"
  done
done
rm -rf "$mm_stage"
cat >"$root/etc/dbus-1/bench-system.conf" <<'CONF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
echo 0123456789abcdef0123456789abcdef >"$root/etc/machine-id"
else
  cp "$cli" "$root/pelmora.deb"
fi
echo "$kernel_version" >"$out/kernel-version"

(cd "$root" && find . -print0 | sort -z | cpio --null -o -H newc --quiet) | gzip -1 >"$out/initrd.gz"
rm -rf "$out/root" "$out/kernel"
echo "$inputs" >"$out/inputs"
