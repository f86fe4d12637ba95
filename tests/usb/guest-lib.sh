# guest-lib.sh: put before each case's script in the guest: shell helpers that the cases share.

# Each line of standard input with the guest's uptime in seconds before it.
stamp() {
  while IFS= read -r line; do echo "$(cut -d ' ' -f 1 /proc/uptime) $line"; done
}

# Waits up to $2 tenths of a second for file $1 to hold the text $3; false when it never does.
wait_for_text() {
  for _ in $(seq "$2"); do
    grep -q "$3" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# Starts the D-Bus system bus and ModemManager on it, as a desktop runs them, its debug log to
# mm.log, with the options given; false when it has not scanned the devices within 60 s.
start_modem_manager() {
  mkdir -p /run/dbus
  dbus-daemon --config-file=/etc/dbus-1/bench-system.conf --fork || return 1
  # GLib looks for the bus below /var/run, which the guest does not have.
  export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/run/dbus/system_bus_socket
  /usr/sbin/ModemManager --debug "$@" >mm.log 2>&1 &
  wait_for_text mm.log 600 'finished device scan'
}

# The USB device of the port $1 (ttyACM0), as sysfs has it.
usb_device_of() {
  dirname "$(readlink -f "/sys/class/tty/$1/device")"
}
