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
