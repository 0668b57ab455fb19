#!/bin/sh
# Stands in for flashrom in the flashing tests: records how it was started
# (one argument per line, then the working directory and PATH) in
# $FLASHROM_STUB_RECORD, prints a few lines as flashrom does, and ends with
# $FLASHROM_STUB_EXIT (default 0). With FLASHROM_STUB_WAIT=1 it waits until
# it is killed, so that cancelling can be tried.
record="${FLASHROM_STUB_RECORD:?}"
: > "$record"
for argument in "$@"; do
    printf '%s\n' "$argument" >> "$record"
done
printf 'cwd=%s\n' "$(pwd)" >> "$record"
printf 'PATH=%s\n' "$PATH" >> "$record"
echo "flashrom stub v1.0 on Linux"
echo "Found Winbond flash chip \"W25Q16\" (2048 kB, SPI)." >&2
if [ "${FLASHROM_STUB_WAIT:-0}" = 1 ]; then
    echo "Erasing and writing flash chip..."
    while :; do sleep 1; done
fi
echo "Verifying flash... VERIFIED."
exit "${FLASHROM_STUB_EXIT:-0}"
