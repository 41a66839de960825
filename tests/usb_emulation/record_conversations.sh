#!/bin/sh
# Regenerates the chip read and write recordings of usb_emulation_test.cpp:
# tessary-cli runs each command against the simulated programmer with
# --trace, and each traced transfer becomes one umockdev ioctl record (an
# OUT transfer at the top level, the IN transfers that follow it one level
# deeper). Two recordings are then changed by hand-written rules into the
# faults the tests play: a stall inside a bulk read stream, and a
# programmer lost while the last block's acknowledgement is read.
#
# The chip contents and the data file are PatternBytes(2048, seed) of the
# test (an LCG). Run from this folder after a build:
#   ./record_conversations.sh [path/to/tessary-cli]
# Needs perl and awk.
set -eu
cli=$(realpath "${1:-../../build/bin/tessary-cli}")
here=$(pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pattern() {  # size seed file
  perl -e 'use integer; my ($n, $x) = @ARGV; my $out = "";
           for (1 .. $n) { $x = ($x * 1103515245 + 12345) & 0xFFFFFFFF; $out .= chr(($x >> 16) & 0xFF); }
           binmode STDOUT; print $out;' "$1" "$2" > "$3"
}

# Trace to ioctl records. The trace names the bytes that arrived, not the
# length the host asked for, which umockdev matches exactly: a read is
# 512 bytes (one transaction read, one acknowledgement), or after a bulk-read
# set-up (0x34) the block length its header names, rounded up to whole
# 512-byte packets as the libusb link asks.
to_ioctl() {  # trace comment
  awk -v comment="$2" '
    function hex(text,   i, value) {
      value = 0
      for (i = 1; i <= length(text); ++i) {
        value = value * 16 + index("0123456789ABCDEF", substr(text, i, 1)) - 1
      }
      return value
    }
    BEGIN {
      print "# " comment
      print "# Recorded from the simulated programmer by record_conversations.sh: each OUT"
      print "# transfer, then one level deeper the IN transfers that answer it: type 3"
      print "# (bulk), endpoint, status, flags, buffer length, actual length, error count,"
      print "# data."
      print "@DEV /dev/bus/usb/001/002"
      wanted = 512
    }
    /^#/ { next }
    $2 == "OUT" {
      data = ""
      for (i = 3; i <= NF; ++i) data = data $i
      print "USBDEVFS_REAPURBNDELAY 0 3 1 0 0 " (NF - 2) " " (NF - 2) " 0 " data
      wanted = 512
      if ($4 == "34" && NF >= 20) wanted = int((hex($19 $20) + 511) / 512) * 512
      next
    }
    $2 == "IN" {
      data = ""
      for (i = 3; i <= NF; ++i) data = data $i
      print " USBDEVFS_REAPURBNDELAY 0 3 130 0 0 " wanted " " (NF - 2) " 0 " data
    }
  ' "$1"
}

cd "$work"
pattern 2048 41 eeprom.bin
printf '[Socket1]\nChipId=0000250B\nCapacity=2K\nImage=eeprom.bin\n' > eeprom.ini
"$cli" -q --simulate=eeprom.ini --trace read.trace read out.bin --chip 25LC160B
cmp -s out.bin eeprom.bin
to_ioctl read.trace \
  "tessary-cli read of a 25LC160B (2 KiB, four 512-byte read blocks) holding PatternBytes(2048, 41)." \
  > "$here/read.ioctl"

pattern 2048 42 data.bin
printf '[Socket1]\nChipId=007F9D2F\nCapacity=32K\n' > flash.ini
"$cli" -q --simulate=flash.ini --trace write.trace write data.bin --chip PM25LD256C
to_ioctl write.trace \
  "tessary-cli write of PatternBytes(2048, 42) into an erased PM25LD256C (32 KiB SPI flash): two 1024-byte data blocks, then the verify." \
  > "$here/write.ioctl"

cd "$here"
# The second block's stream stalls after 200 bytes; once the halt is
# cleared the programmer sends that block again from its start.
awk '
  NR == 1 { print "# read.ioctl, except that the stream of the second read block stalls (-EPIPE) after 200 bytes; the programmer then sends the block again from its start."; next }
  /^USBDEVFS/ { setup = ($10 ~ /^0234/); if (setup) ++blocks }
  /^ USBDEVFS/ && setup && blocks == 2 {
    split($0, f, " ")
    print " USBDEVFS_REAPURBNDELAY 0 3 130 -32 0 512 200 0 " substr(f[10], 1, 400)
    print
    next
  }
  { print }
' read.ioctl > stall_in_stream.ioctl

# The programmer is lost (-ENODEV) while the acknowledgement of the last
# data block is on its way, and nothing after it is answered.
awk '
  NR == 1 { print "# write.ioctl up to the last data block, whose acknowledgement arrives as the programmer is unplugged (-ENODEV); nothing after it is answered."; next }
  /^USBDEVFS/ && $10 ~ /^0235/ { ++blocks }
  /^ USBDEVFS/ && blocks == 2 { sub(/ 130 0 0 /, " 130 -19 0 "); print; exit }
  { print }
' write.ioctl > lost_at_last_ack.ioctl
