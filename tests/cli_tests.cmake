# End-to-end checks of tessary-cli, run by CTest with -DCLI=... -DWORK=...
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(run_cli expected_code out_var)
  execute_process(COMMAND "${CLI}" ${ARGN}
    WORKING_DIRECTORY "${WORK}"
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT "${code}" STREQUAL "${expected_code}")
    message(FATAL_ERROR "tessary-cli ${ARGN}: exit ${code}, expected ${expected_code}\n${out}\n${err}")
  endif()
  set(${out_var} "${out}${err}" PARENT_SCOPE)
endfunction()

function(expect_contains text needle)
  string(FIND "${text}" "${needle}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "expected to find '${needle}' in:\n${text}")
  endif()
endfunction()

# Help documents every option.
run_cli(0 help --help)
foreach(option --simulate --trace info erase blank write read verify auto mass)
  expect_contains("${help}" "${option}")
endforeach()

# The simulated programmer's identity, with a trace of the exact frames.
run_cli(0 info_out --simulate --trace t.txt info)
foreach(line "Model:     Velor" "Firmware:  " "Hardware:  " "Serial:    " "Catalogue: V1.1.0")
  expect_contains("${info_out}" "${line}")
endforeach()
file(READ "${WORK}/t.txt" trace)
foreach(frame "OUT 02 10 00 01 00 00 03 B4" "OUT 02 11 00 01 00 00" "OUT 02 12 00 01 00 00"
              "OUT 02 13 00 01 00 00" " IN 02 10 00 01 ")
  expect_contains("${trace}" "${frame}")
endforeach()

# The catalogue, filtered; a quote in the text is just text.
run_cli(0 chips --simulate chips --type "25 FLASH" --manufacturer winbond W25Q64)
expect_contains("${chips}" "W25Q64")
expect_contains("${chips}" "EF4017")
expect_contains("${chips}" "8MB")
# No match exits 1 with a message, as grep does.
run_cli(1 nothing chips "it's")
expect_contains("${nothing}" "No chip matches")

# A config file that is not there is an error that names it.
run_cli(1 bad_config --simulate=missing.ini info)
expect_contains("${bad_config}" "missing.ini")

# No programmer: a clear message and a non-zero exit.
run_cli(2 offline info)
# probe answers for the bus and sends nothing: it refuses options it cannot honour.
foreach(option --simulate "--device=1:2")
  run_cli(64 probe_refused ${option} probe)
  expect_contains("${probe_refused}" "'tessary-cli list'")
endforeach()
expect_contains("${offline}" "No programmer found")

# A programmer that is there but does not answer, or is unplugged while it
# is identified, is neither "no programmer" nor identified with fallbacks.
# "Config|command|exit|message|text that must not appear"
file(WRITE "${WORK}/silent.ini" "[Faults]\nSilentOpcodes=10\n")
file(WRITE "${WORK}/unplug_fw.ini" "[Faults]\nUnplugAfterTransfers=1\n")
file(WRITE "${WORK}/unplug_texts.ini" "[Faults]\nUnplugAfterTransfers=3\n")
file(WRITE "${WORK}/unplug_model.ini" "[Faults]\nUnplugAfterTransfers=7\n")
file(WRITE "${WORK}/boot.ini" "[Programmer]\nStartInBootLoader=1\n")
foreach(case "silent.ini|info|8|does not answer the firmware version query|Model:"
             "unplug_fw.ini|info|5|Programmer disconnected|Model:"
             "unplug_texts.ini|info|5|Programmer disconnected|XXX-XXX-XXX-XXX"
             "unplug_model.ini|info|5|Programmer disconnected|Model:"
             "silent.ini|detect|8|does not answer|Chip ID:"
             "boot.ini|detect|9|runs its boot loader (firmware \"BOOT V1.0\") and needs a firmware update|Chip ID:"
             "boot.ini|sockets|9|needs a firmware update|CH1:"
             "boot.ini|nand-scan|9|needs a firmware update|Blocks:"
             "boot.ini|erase|9|needs a firmware update|Chip:")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 config)
  list(GET case 1 command)
  list(GET case 2 code)
  list(GET case 3 message)
  list(GET case 4 absent)
  run_cli(${code} out --simulate=${config} ${command})
  expect_contains("${out}" "${message}")
  string(FIND "${out}" "${absent}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${command} with ${config} printed '${absent}':\n${out}")
  endif()
endforeach()
# info still tells what a programmer in its boot loader is.
run_cli(0 boot_info --simulate=boot.ini info)
expect_contains("${boot_info}" "Firmware:  BOOT V1.0")
expect_contains("${boot_info}" "runs its boot loader and needs a firmware update")

# convert: the image the program loads from an Intel HEX, CAP or raw file.
set(formats "${SOURCE_DIR}/tests/fixtures/formats")
foreach(case "objcopy_16.hex|3000|c67e816b" "objcopy_16_at_08000000.hex|3000|8c21ff72"
             "srec_32_at_0000FC00.hex|2048|6c4e7492" "objcopy_16_over_64k.hex|70000|32f0f299")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 hex)
  list(GET case 1 size)
  list(GET case 2 head)
  run_cli(0 converted convert "${formats}/${hex}" "${hex}.bin")
  expect_contains("${converted}" "${size} bytes (Intel HEX)")
  file(SIZE "${WORK}/${hex}.bin" written)
  if(NOT written EQUAL size)
    message(FATAL_ERROR "convert ${hex}: ${written} bytes, expected ${size}")
  endif()
  file(READ "${WORK}/${hex}.bin" first LIMIT 4 HEX)
  if(NOT first STREQUAL head)
    message(FATAL_ERROR "convert ${hex}: image starts ${first}, expected ${head}")
  endif()
endforeach()
string(REPEAT "h" 2048 cap_header)
file(WRITE "${WORK}/w.CAP" "${cap_header}payload")
run_cli(0 cap_out convert w.CAP cap.bin)
expect_contains("${cap_out}" "7 bytes (CAP)")
file(READ "${WORK}/cap.bin" cap_image)
expect_contains("${cap_image}" "payload")
file(WRITE "${WORK}/fw.hex.bak" ":00000001FF\n")
run_cli(0 raw_out convert fw.hex.bak raw.bin)
expect_contains("${raw_out}" "12 bytes (raw binary)")
# An empty image is an error, and an earlier OUT stays as it was.
file(WRITE "${WORK}/noend.hex" ":0400000001020304F2\n")
file(WRITE "${WORK}/noend.bin" "earlier")
run_cli(1 noend_out convert noend.hex noend.bin)
expect_contains("${noend_out}" "there is no end-of-file record")
file(READ "${WORK}/noend.bin" noend_kept)
if(NOT noend_kept STREQUAL "earlier")
  message(FATAL_ERROR "a refused conversion changed the earlier noend.bin: '${noend_kept}'")
endif()
file(WRITE "${WORK}/header_only.cap" "${cap_header}")
run_cli(1 header_cap convert header_only.cap header_only.bin)
expect_contains("${header_cap}" "nothing past its 2048-byte header")
# OUT behind a symbolic link: the link stays and its target gets the image.
file(WRITE "${WORK}/small.bin" "small")
file(WRITE "${WORK}/link_target.bin" "old")
file(CREATE_LINK link_target.bin "${WORK}/link.bin" SYMBOLIC)
run_cli(0 via_link convert small.bin link.bin)
file(READ "${WORK}/link_target.bin" via_link_bytes)
if(NOT via_link_bytes STREQUAL "small" OR NOT IS_SYMLINK "${WORK}/link.bin")
  message(FATAL_ERROR "convert into a link: target holds '${via_link_bytes}'")
endif()
# A read-only OUT is refused and kept; /dev/null is written in place.
file(WRITE "${WORK}/readonly.bin" "keep me")
file(CHMOD "${WORK}/readonly.bin" PERMISSIONS OWNER_READ)
run_cli(1 readonly_out convert small.bin readonly.bin)
expect_contains("${readonly_out}" "read-only")
file(READ "${WORK}/readonly.bin" readonly_bytes)
if(NOT readonly_bytes STREQUAL "keep me")
  message(FATAL_ERROR "convert replaced a read-only file: '${readonly_bytes}'")
endif()
run_cli(0 to_null convert small.bin /dev/null)
# Errors name the file (and the line); nothing is left at OUT.
run_cli(1 missing_in convert absent.hex out.bin)
expect_contains("${missing_in}" "absent.hex")
file(WRITE "${WORK}/bad.hex" ":02000000ZZ11EE\n:00000001FF\n")
run_cli(1 bad_hex convert bad.hex bad.bin)
expect_contains("${bad_hex}" "line 1")
if(EXISTS "${WORK}/bad.bin")
  message(FATAL_ERROR "a failed conversion left bad.bin behind")
endif()
run_cli(1 no_folder convert fw.hex.bak nowhere/out.bin)
expect_contains("${no_folder}" "nowhere/out.bin")
run_cli(64 same_file convert raw.bin raw.bin)
expect_contains("${same_file}" "input file itself")
run_cli(64 no_args convert)

# detect: the simulated W25Q64 in CH1 and every catalogue chip with its ID.
run_cli(0 detect_out --simulate detect)
foreach(needle "EF4017" "W25Q64" "W25Q64JV" "8MB")
  expect_contains("${detect_out}" "${needle}")
endforeach()
# No chip in either socket, or an ID the catalogue lacks: non-zero, and why.
file(WRITE "${WORK}/no_chip.ini" "[Socket1]\nPresent=0\n")
run_cli(1 detect_empty --simulate=no_chip.ini detect)
expect_contains("${detect_empty}" "No chip answers")
file(WRITE "${WORK}/odd_chip.ini" "[Socket1]\nChipId=ABCDEF\n")
run_cli(1 detect_unknown --simulate=odd_chip.ini detect)
expect_contains("${detect_unknown}" "No catalogue chip has the ID ABCDEF")
run_cli(2 detect_offline detect)
expect_contains("${detect_offline}" "No programmer found")

# merge: files at hexadecimal addresses, gaps filled, the output replaced
# only when complete.
file(WRITE "${WORK}/m_a.bin" "0123456789ABCDEF")
file(WRITE "${WORK}/m_b.bin" "abcd")
run_cli(0 merged merge --fill 2E m_a.bin@0 m_b.bin@20 -o m_out.bin)
expect_contains("${merged}" "Merged 2 files")
file(READ "${WORK}/m_out.bin" merged_bytes)
if(NOT merged_bytes STREQUAL "0123456789ABCDEF................abcd")
  message(FATAL_ERROR "merge wrote '${merged_bytes}'")
endif()
run_cli(0 merged_null merge m_a.bin@0 m_b.bin@20 -o /dev/null)
if(IS_DIRECTORY /dev AND NOT EXISTS /dev/null.part)
  execute_process(COMMAND test -c /dev/null RESULT_VARIABLE null_is_device)
  if(NOT null_is_device EQUAL 0)
    message(FATAL_ERROR "merge -o /dev/null replaced the device")
  endif()
endif()
run_cli(0 merged_ff merge m_b.bin@2 m_a.bin@8 -o m_ff.bin)
file(READ "${WORK}/m_ff.bin" merged_ff_hex HEX)
if(NOT merged_ff_hex STREQUAL "ffff61626364ffff30313233343536373839414243444546")
  message(FATAL_ERROR "merge with the default fill wrote ${merged_ff_hex}")
endif()
# A file starting inside an earlier one is written over it, with a warning.
run_cli(0 overlap merge m_a.bin@0 m_b.bin@4 -o m_overlap.bin)
expect_contains("${overlap}" "warning: 'm_b.bin' starts inside an earlier file")
file(READ "${WORK}/m_overlap.bin" overlap_bytes)
if(NOT overlap_bytes STREQUAL "0123abcd89ABCDEF")
  message(FATAL_ERROR "overlapping merge wrote '${overlap_bytes}'")
endif()
# Bad input: a clear message, and the earlier output stays as it was.
run_cli(64 one_file merge m_a.bin@0 -o m_out.bin)
expect_contains("${one_file}" "2 to 4 files")
run_cli(64 no_address merge m_a.bin m_b.bin@4 -o m_out.bin)
expect_contains("${no_address}" "needs a start address")
run_cli(64 bad_address merge m_a.bin@0 m_b.bin@12X -o m_out.bin)
expect_contains("${bad_address}" "12X\" is not a hexadecimal number")
run_cli(64 bad_fill merge --fill F m_a.bin@0 m_b.bin@10 -o m_out.bin)
expect_contains("${bad_fill}" "--fill takes two hexadecimal digits")
run_cli(1 missing_input merge m_a.bin@0 m_missing.bin@10 -o m_out.bin)
expect_contains("${missing_input}" "m_missing.bin")
run_cli(1 no_room merge m_a.bin@FFFFFFF8 m_b.bin@0 -o m_out.bin)
expect_contains("${no_room}" "up to address FFFFFFFF")
run_cli(1 no_folder merge m_a.bin@0 m_b.bin@10 -o m_no_folder/out.bin)
expect_contains("${no_folder}" "m_no_folder/out.bin")
file(READ "${WORK}/m_out.bin" merged_bytes)
if(NOT merged_bytes STREQUAL "0123456789ABCDEF................abcd")
  message(FATAL_ERROR "a refused merge changed the earlier output: '${merged_bytes}'")
endif()

# sockets: the default simulated programmer holds a chip in CH1 only.
run_cli(0 sockets_out --simulate sockets)
expect_contains("${sockets_out}" "CH1: chip present")
expect_contains("${sockets_out}" "CH2: empty")
file(WRITE "${WORK}/both.ini" "[Socket2]\nPresent=1\n")
run_cli(0 sockets_both --simulate=both.ini sockets)
expect_contains("${sockets_both}" "CH2: chip present")
run_cli(2 sockets_offline sockets)

# spi-clock: the query (code 10) reports 9MHz after power-up; setting sends
# the item's code and confirms it.
run_cli(0 spi_query --simulate --trace spi_q.txt spi-clock)
expect_contains("${spi_query}" "SPI clock: 9MHz")
file(READ "${WORK}/spi_q.txt" spi_q_trace)
expect_contains("${spi_q_trace}" "OUT 02 3A 00 01 00 01 0A")
run_cli(0 spi_set --simulate --trace spi_s.txt spi-clock 18)
expect_contains("${spi_set}" "SPI clock: 18MHz")
file(READ "${WORK}/spi_s.txt" spi_s_trace)
expect_contains("${spi_s_trace}" "OUT 02 3A 00 01 00 01 01 ED C4")
run_cli(0 spi_set2 --simulate spi-clock 1.125MHz)
expect_contains("${spi_set2}" "SPI clock: 1.125MHz")
run_cli(64 spi_bad --simulate spi-clock 7)
file(WRITE "${WORK}/spi_refused.ini" "[Faults]\nWrongStartOpcodes=3A\n")
run_cli(1 spi_refused --simulate=spi_refused.ini spi-clock 4.5)
expect_contains("${spi_refused}" "did not confirm")

# dma: on and off are confirmed by the programmer; without a value the tool
# explains that the state cannot be read back.
run_cli(0 dma_on --simulate --trace dma.txt dma on)
expect_contains("${dma_on}" "SPI DMA: on")
file(READ "${WORK}/dma.txt" dma_trace)
expect_contains("${dma_trace}" "OUT 02 3C 00 01 00 01 01")
run_cli(0 dma_off --simulate dma off)
expect_contains("${dma_off}" "SPI DMA: off")
run_cli(0 dma_none dma)
expect_contains("${dma_none}" "cannot be read back")
run_cli(64 dma_bad --simulate dma maybe)
# A confirmation without its byte confirms nothing.
foreach(length 0 2)
  file(WRITE "${WORK}/dma_len.ini" "[Faults]\nReplyLengths=3C:${length}\n")
  run_cli(1 dma_short --simulate=dma_len.ini dma on)
  expect_contains("${dma_short}" "did not confirm")
  file(WRITE "${WORK}/spi_len.ini" "[Faults]\nReplyLengths=3A:${length}\n")
  run_cli(1 spi_short --simulate=spi_len.ini spi-clock 18)
  expect_contains("${spi_short}" "did not confirm")
endforeach()
# A hardware text longer than one read, or a model text that comes late,
# leaves the following answers in step.
string(REPEAT "H" 600 long_hardware)
file(WRITE "${WORK}/long_hw.ini" "[Programmer]\nHardware=${long_hardware}\nSerial=SN-42\n")
run_cli(0 long_hw --simulate=long_hw.ini info)
expect_contains("${long_hw}" "Model:     Velor")
expect_contains("${long_hw}" "Serial:    SN-42")
file(WRITE "${WORK}/late_hw.ini" "[Programmer]\nSerial=SN-43\n[Faults]\nLateReplyOpcodes=11\n")
run_cli(0 late_hw --simulate=late_hw.ini info)
expect_contains("${late_hw}" "Hardware:  KV-075")
expect_contains("${late_hw}" "Serial:    SN-43")
expect_contains("${late_hw}" "Model:     Velor")

# nand-scan: the default W25Q64 is no NAND chip; a simulated W25N01GV with
# three bad blocks, found by its ID or named, has 1024 blocks and 1021 good.
run_cli(1 nand_flash --simulate nand-scan)
expect_contains("${nand_flash}" "not NAND FLASH")
file(WRITE "${WORK}/nand.ini"
  "[Socket1]\nChipId=EFAA21\nCapacity=128M\nPageSize=2048\nBlockSize=128K\nBadBlocks=3, 17, 1000\n")
run_cli(0 nand_out --simulate=nand.ini --trace nand.txt nand-scan)
foreach(needle "W25N01GV" "Blocks:      1024" "Good blocks: 1021" "Bad blocks:  3, 17, 1000")
  expect_contains("${nand_out}" "${needle}")
endforeach()
file(READ "${WORK}/nand.txt" nand_trace)
foreach(frame "OUT 02 39 00 01 00 0A 08 " "OUT 02 38 00 01 00 01 08" "OUT 02 3B 00 01 00 01 00")
  expect_contains("${nand_trace}" "${frame}")
endforeach()
run_cli(0 nand_named --simulate=nand.ini nand-scan --chip W25N01GV)
expect_contains("${nand_named}" "Good blocks: 1021")
run_cli(1 nand_unknown --simulate=nand.ini nand-scan --chip NOSUCHCHIP)
expect_contains("${nand_unknown}" "NOSUCHCHIP")
# A bitmap longer than one read is read to its end: flags past block 4000
# are the chip's, not left over.
file(WRITE "${WORK}/nand_long.ini"
  "[Socket1]\nChipId=EFAA21\nCapacity=16M\nPageSize=2048\nBlockSize=2K\nBadBlocks=3, 4100, 8191\n")
run_cli(0 nand_long --simulate=nand_long.ini nand-scan)
foreach(needle "Blocks:      8192" "Good blocks: 8189" "Bad blocks:  3, 4100, 8191")
  expect_contains("${nand_long}" "${needle}")
endforeach()
# A named chip must be the chip in the socket; empty sockets hold no chip.
run_cli(1 nand_not_there --simulate nand-scan --chip W25N01GV)
expect_contains("${nand_not_there}" "has the ID EF4017, not W25N01GV's ID EFAA21")
run_cli(1 nand_other --simulate=nand.ini nand-scan --chip W25Q64)
expect_contains("${nand_other}" "has the ID EFAA21, not W25Q64's ID EF4017")
file(WRITE "${WORK}/nand_none.ini" "[Socket1]\nPresent=0\n")
foreach(chip_option "" "--chip;W25N01GV")
  run_cli(1 nand_empty --simulate=nand_none.ini nand-scan ${chip_option})
  expect_contains("${nand_empty}" "No chip answers")
endforeach()
file(WRITE "${WORK}/nand_dual.ini"
  "[Socket1]\nChipId=EFAA21\nCapacity=128M\nBlockSize=128K\n[Socket2]\nPresent=0\n")
run_cli(1 nand_dual --simulate=nand_dual.ini nand-scan --dual)
expect_contains("${nand_dual}" "Only one socket holds a chip")

# write, read, verify, erase and blank on small simulated chips. A
# persistent chip keeps what one command wrote for the next.
string(REPEAT "0123456789ABCDEF" 4096 image_a)
string(REPEAT "fedcba9876543210" 4096 image_b)
file(WRITE "${WORK}/op_a.bin" "${image_a}")
file(WRITE "${WORK}/op_b.bin" "${image_b}")
string(SUBSTRING "${image_a}" 0 256 eeprom_a)
string(SUBSTRING "${image_b}" 0 256 eeprom_b)
file(WRITE "${WORK}/ee_a.bin" "${eeprom_a}")
file(WRITE "${WORK}/ee_b.bin" "${eeprom_b}")
file(WRITE "${WORK}/flash.ini"
  "[Programmer]\nEraseBusyPolls=0\n[Socket1]\nChipId=EF3010\nCapacity=64K\nCells=flash\nPersist=1\nImage=flash.img\n")
file(WRITE "${WORK}/eeprom.ini"
  "[Socket1]\nChipId=002508\nCapacity=256\nCells=eeprom\nPersist=1\nImage=eeprom.img\n")
set(flash_sim "--simulate=${WORK}/flash.ini")
set(eeprom_sim "--simulate=${WORK}/eeprom.ini")
# What a command left on the chip: the image file the simulated chip saved,
# as hex digits, against bytes the test made itself.
function(expect_chip image expected_hex what)
  file(READ "${WORK}/${image}" saved HEX)
  if(NOT saved STREQUAL expected_hex)
    string(LENGTH "${saved}" saved_digits)
    string(SUBSTRING "${saved}" 0 48 saved_head)
    message(FATAL_ERROR "${what}: ${image} holds ${saved_digits} hex digits starting ${saved_head}")
  endif()
endfunction()
file(READ "${WORK}/op_a.bin" chip_a HEX)
file(READ "${WORK}/ee_a.bin" chip_ee_a HEX)
file(READ "${WORK}/ee_b.bin" chip_ee_b HEX)
# Flash cells only go from 1 to 0: "0123456789ABCDEF" programmed over with
# "fedcba9876543210" keeps the AND of each pair of characters.
string(REPEAT "20212023202130303030010003000100" 4096 chip_a_and_b)
string(REPEAT "ff" 65536 chip_erased)
string(REPEAT "ff" 256 chip_ee_erased)

run_cli(0 op_write ${flash_sim} write op_a.bin)
expect_contains("${op_write}" "Chip: W25X05")
expect_chip(flash.img "${chip_a}" "write")
run_cli(0 op_read ${flash_sim} read op_back.bin)
expect_contains("${op_read}" "Read 65536 bytes into op_back.bin")
file(READ "${WORK}/op_back.bin" read_back)
if(NOT read_back STREQUAL image_a)
  message(FATAL_ERROR "read after write did not give back the written file")
endif()
run_cli(0 op_verify_same ${flash_sim} verify op_a.bin)
expect_chip(flash.img "${chip_a}" "verify leaves the chip as it was")
# The last byte counts too; the message names the start of the 4 KiB block
# the verify read it in.
string(SUBSTRING "${image_a}" 0 65535 image_a_but_last)
file(WRITE "${WORK}/op_a_last.bin" "${image_a_but_last}E")
run_cli(1 op_verify_last ${flash_sim} verify op_a_last.bin)
expect_contains("${op_verify_last}" "verify: data differs at 0x0000F000")
# Flash programming only clears bits: other data over it without an erase
# does not verify, and the first differing address is named. The write
# verifies by itself, so it fails already; --no-verify leaves the check out.
run_cli(1 op_overwrite ${flash_sim} write op_b.bin)
expect_contains("${op_overwrite}" "verify after the write failed")
expect_chip(flash.img "${chip_a_and_b}" "write over data without an erase")
run_cli(0 op_overwrite_unchecked ${flash_sim} write --no-verify op_b.bin)
expect_contains("${op_overwrite_unchecked}" "written, not verified (--no-verify)")
expect_chip(flash.img "${chip_a_and_b}" "the same write again")
run_cli(1 op_verify_flash ${flash_sim} verify op_b.bin)
expect_contains("${op_verify_flash}" "verify: data differs at 0x00000000")
expect_contains("${op_verify_flash}" "verify failed")
run_cli(1 op_not_blank ${flash_sim} blank)
run_cli(0 op_erase ${flash_sim} erase)
expect_chip(flash.img "${chip_erased}" "erase")
run_cli(0 op_blank ${flash_sim} blank)
expect_chip(flash.img "${chip_erased}" "blank check leaves the chip as it was")
# An EEPROM takes the new bytes as they come. Its ID belongs to several
# catalogue chips: the tool names them and asks for one.
run_cli(1 ee_ambiguous ${eeprom_sim} write ee_a.bin)
expect_contains("${ee_ambiguous}" "3 catalogue chips have the ID 002508:")
expect_contains("${ee_ambiguous}" "AT25020")
run_cli(0 ee_write ${eeprom_sim} write --chip AT25020 ee_a.bin)
expect_chip(eeprom.img "${chip_ee_a}" "EEPROM write")
run_cli(0 ee_overwrite ${eeprom_sim} write --chip AT25020 ee_b.bin)
expect_chip(eeprom.img "${chip_ee_b}" "EEPROM write over data")
run_cli(0 ee_verify ${eeprom_sim} verify --chip AT25020 ee_b.bin)
run_cli(1 ee_verify_other ${eeprom_sim} verify --chip AT25020 ee_a.bin)
expect_contains("${ee_verify_other}" "verify: data differs at 0x00000000")
run_cli(1 ee_not_blank ${eeprom_sim} blank --chip AT25020)
run_cli(0 ee_erase ${eeprom_sim} erase --chip AT25020)
expect_chip(eeprom.img "${chip_ee_erased}" "EEPROM erase by filling")
run_cli(0 ee_blank ${eeprom_sim} blank --chip AT25020)
run_cli(0 ee_rewrite ${eeprom_sim} write --chip AT25020 ee_b.bin)
# Bad input loses nothing: a missing file, a file longer than the chip, a
# socket without a chip.
run_cli(1 op_no_file ${flash_sim} write op_missing.bin)
expect_contains("${op_no_file}" "op_missing.bin")
run_cli(1 ee_too_long ${eeprom_sim} write --chip AT25020 op_a.bin)
expect_contains("${ee_too_long}" "more than the 256 bytes of AT25020")
expect_chip(eeprom.img "${chip_ee_b}" "a refused write")
# An Intel HEX or CAP file whose image the chip has no room for is refused
# before it is converted: 116 bytes of Intel HEX with data at 0 and at
# 0x7FFFFFF0 cost neither 2 GiB of memory (the tool runs with 1 GiB of
# address space) nor a converted file; a stale working image is removed too.
get_filename_component(program_dir "${CLI}" DIRECTORY)
file(WRITE "${WORK}/far.hex"
  ":10000000000102030405060708090A0B0C0D0E0F78\n:020000047FFF7C\n"
  ":10FFF000000102030405060708090A0B0C0D0E0F89\n:00000001FF\n")
string(REPEAT "Z" 2305 cap_over)  # a 2048-byte header and 257 bytes of image
file(WRITE "${WORK}/over.cap" "${cap_over}")
# AddressSanitizer reserves terabytes of shadow address space at start, so
# under it (make test SANITIZE=1) the address-space limit is left out.
set(address_space_limit "ulimit -v 1048576 && ")
if(DEFINED ENV{ASAN_OPTIONS})
  set(address_space_limit "")
endif()
foreach(case "far.hex|hex.bin|2147483648 bytes" "over.cap|cap.bin|257 bytes")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 data_file)
  list(GET case 1 working_image)
  list(GET case 2 size_text)
  file(WRITE "${program_dir}/temp/${working_image}" "stale")
  execute_process(
    COMMAND sh -c "${address_space_limit}exec \"$0\" \"$@\"" "${CLI}" ${eeprom_sim}
            write --chip AT25020 ${data_file}
    WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT code STREQUAL "1")
    message(FATAL_ERROR "write ${data_file}: exit ${code}, expected 1\n${out}")
  endif()
  expect_contains("${out}" "${data_file}")
  expect_contains("${out}" "${size_text}")
  expect_contains("${out}" "more than the 256 bytes there is room for")
  if(EXISTS "${program_dir}/temp/${working_image}")
    message(FATAL_ERROR "write ${data_file} left temp/${working_image} behind")
  endif()
  expect_chip(eeprom.img "${chip_ee_b}" "a write of ${data_file} refused for its size")
endforeach()
# A settings file that is not a regular file (a link to /dev/zero once took
# gigabytes before anything ran) is passed over: auto runs on the default
# steps and one line names the file.
if(EXISTS "${program_dir}/dev.ini" OR IS_SYMLINK "${program_dir}/dev.ini")
  message(FATAL_ERROR "${program_dir}/dev.ini is in the way of the settings check")
endif()
file(CREATE_LINK /dev/zero "${program_dir}/dev.ini" SYMBOLIC)
execute_process(COMMAND "${CLI}" ${eeprom_sim} auto --chip AT25020 --record zero.csv ee_a.bin
  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(REMOVE "${program_dir}/dev.ini")
if(NOT code STREQUAL "0")
  message(FATAL_ERROR "auto with dev.ini -> /dev/zero: exit ${code}, expected 0\n${out}")
endif()
expect_contains("${out}" "settings file '${program_dir}/dev.ini' is a character device")
expect_contains("${out}" "Good: 1  Bad: 0")
expect_chip(eeprom.img "${chip_ee_a}" "auto on the default steps")
run_cli(0 ee_back ${eeprom_sim} write --chip AT25020 ee_b.bin)
# A persistent simulated chip serves one process at a time, as a real
# programmer does: while another process holds its image (flock(1) here, as
# a second tessary-cli would), a write is refused as "in use" with exit 4 and
# the chip is left as the holder has it. Afterwards no lock file remains.
find_program(FLOCK flock)
if(FLOCK)
  execute_process(COMMAND "${FLOCK}" --nonblock "${WORK}/eeprom.img.lock"
                          "${CLI}" ${eeprom_sim} write --chip AT25020 ee_a.bin
    WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT code STREQUAL "4")
    message(FATAL_ERROR "write on a held image: exit ${code}, expected 4\n${out}")
  endif()
  expect_contains("${out}" "The programmer is in use by another program")
  expect_contains("${out}" "chip image '${WORK}/eeprom.img' is in use by another process")
  expect_chip(eeprom.img "${chip_ee_b}" "a write refused while another process holds the image")
  run_cli(0 ee_free ${eeprom_sim} verify --chip AT25020 ee_b.bin)
  if(EXISTS "${WORK}/eeprom.img.lock")
    message(FATAL_ERROR "the lock file eeprom.img.lock stayed after the command ended")
  endif()
endif()
# What the tool reports as written is on the disk: the output of read and
# the simulated chip's saved image are each flushed (fsync) before they take
# their name, and their folder after the rename. Seen through strace where
# it may trace.
find_program(STRACE strace)
if(STRACE)
  file(REMOVE "${WORK}/sync.trace")
  execute_process(COMMAND "${STRACE}" -f -y -qq -e trace=fsync,rename,renameat,renameat2
                          -o "${WORK}/sync.trace" "${CLI}" ${eeprom_sim} read --chip AT25020 synced.bin
    WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT EXISTS "${WORK}/sync.trace" OR NOT code STREQUAL "0")
    message(STATUS "strace cannot trace here (${code}): the flush check is skipped\n${out}")
  else()
    file(READ "${WORK}/sync.trace" trace)
    set(at 0)
    foreach(step "fsync\\([0-9]+<${WORK}/synced\\.bin\\.part>\\) = 0"
                 "rename[a-z0-9]*\\([^\n]*\"synced\\.bin\\.part\", [^\n]*\"synced\\.bin\"\\) = 0"
                 "fsync\\([0-9]+<${WORK}>\\) = 0"
                 "fsync\\([0-9]+<${WORK}/eeprom\\.img\\.saving>\\) = 0"
                 "rename[a-z0-9]*\\([^\n]*eeprom\\.img\\.saving\", [^\n]*eeprom\\.img\"\\) = 0"
                 "fsync\\([0-9]+<${WORK}>\\) = 0")
      string(SUBSTRING "${trace}" ${at} -1 rest)
      string(REGEX MATCH "${step}" found "${rest}")
      if(found STREQUAL "")
        message(FATAL_ERROR "read synced.bin: no '${step}' in the calls after the last step:\n${rest}")
      endif()
      string(FIND "${rest}" "${found}" offset)
      string(LENGTH "${found}" length)
      math(EXPR at "${at} + ${offset} + ${length}")
    endforeach()
  endif()
endif()
run_cli(1 op_socket2 ${flash_sim} write --socket 2 op_a.bin)
expect_contains("${op_socket2}" "no chip in CH2")
expect_chip(flash.img "${chip_erased}" "a write refused for an empty socket")
run_cli(0 op_rewrite ${flash_sim} write --socket 1 op_a.bin)
expect_chip(flash.img "${chip_a}" "write to socket 1")
run_cli(0 op_verify_kept ${flash_sim} verify --socket 1 op_a.bin)
run_cli(2 op_offline write op_a.bin)
expect_contains("${op_offline}" "No programmer found")
# A write-protected chip acknowledges every block and keeps its contents:
# write (which verifies) and erase (which checks for blank) say so and exit 1.
file(WRITE "${WORK}/protected.ini"
  "[Socket1]\nChipId=EF3010\nCapacity=64K\nWriteProtect=1\n")
run_cli(1 wp_write --simulate=${WORK}/protected.ini write op_a.bin)
expect_contains("${wp_write}" "verify after the write failed")
file(WRITE "${WORK}/protected_full.ini"
  "[Socket1]\nChipId=EF3010\nCapacity=64K\nWriteProtect=1\nImage=${WORK}/op_a.bin\n")
run_cli(1 wp_erase --simulate=${WORK}/protected_full.ini erase)
expect_contains("${wp_erase}" "the chip is not blank afterwards")
run_cli(0 wp_erase_unchecked --simulate=${WORK}/protected_full.ini erase --no-verify)
expect_contains("${wp_erase_unchecked}" "erased, not checked for blank (--no-verify)")
# The programmer pulled out in the middle of a write.
file(WRITE "${WORK}/unplug.ini"
  "[Socket1]\nChipId=EF3010\nCapacity=64K\n[Faults]\nUnplugAfterTransfers=40\n")
run_cli(1 op_unplug --simulate=${WORK}/unplug.ini write op_a.bin)
expect_contains("${op_unplug}" "write failed: the programmer was lost")

# A late answer to a status indication must never become chip data: the
# read either fails or saves exactly the chip, never a shifted copy.
string(REPEAT "${image_a}" 8 late_chip)
file(WRITE "${WORK}/late_chip.img" "${late_chip}")
file(WRITE "${WORK}/late_read.ini"
  "[Socket1]\nChipId=EF4013\nCapacity=512K\nPersist=1\nImage=late_chip.img\n[Faults]\nLateReplyOpcodes=20\n")
execute_process(COMMAND "${CLI}" --simulate=${WORK}/late_read.ini read late_out.bin --chip W25Q40
  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE late_code OUTPUT_VARIABLE late_log ERROR_VARIABLE late_log)
if(late_code STREQUAL "0")
  file(READ "${WORK}/late_out.bin" late_read)
  if(NOT late_read STREQUAL late_chip)
    message(FATAL_ERROR "read with a late answer exited 0 with a file that is not the chip\n${late_log}")
  endif()
endif()

# auto: the chosen steps, one row of the production record per run.
file(WRITE "${WORK}/auto.ini" "[Socket1]\nChipId=EF3010\nCapacity=64K\n")
run_cli(0 auto_out --simulate=${WORK}/auto.ini auto --steps write,verify --record rec.csv op_a.bin)
expect_contains("${auto_out}" "Good: 1  Bad: 0")
file(STRINGS "${WORK}/rec.csv" record_rows)
list(LENGTH record_rows record_count)
if(NOT record_count EQUAL 2)
  message(FATAL_ERROR "auto --record wrote ${record_count} lines, expected a header and one row")
endif()
list(GET record_rows 1 record_row)
foreach(field ",CH1,W25X05,EF3010,op_a.bin," ",write+verify,good,")
  expect_contains("${record_row}" "${field}")
endforeach()
# A fresh (erased) simulated chip fails a verify-only run, which is recorded too.
run_cli(1 auto_bad --simulate=${WORK}/auto.ini auto --steps verify --record rec.csv op_a.bin)
expect_contains("${auto_bad}" "Good: 0  Bad: 1")
file(STRINGS "${WORK}/rec.csv" record_rows)
list(LENGTH record_rows record_count)
if(NOT record_count EQUAL 3)
  message(FATAL_ERROR "a second auto run left ${record_count} lines, expected 3")
endif()
list(GET record_rows 2 record_row)
expect_contains("${record_row}" ",verify,bad,")
run_cli(64 auto_bad_steps --simulate=${WORK}/auto.ini auto --steps write,burn op_a.bin)
expect_contains("${auto_bad_steps}" "\"burn\" is not a step")

# mass: three chips put in one after another (CH1, CH2, CH1 again).
file(WRITE "${WORK}/mass.ini"
  "[Socket1]\nChipId=EF3010\nCapacity=64K\nPresent=0\nEvents=insert@0, remove@1500, insert@2500\n"
  "[Socket2]\nChipId=EF3010\nCapacity=64K\nPresent=0\nEvents=insert@1000\n")
run_cli(0 mass_out --simulate=${WORK}/mass.ini mass --chip W25X05 --count 3 --steps write,verify
        --record mass.csv op_a.bin)
expect_contains("${mass_out}" "Good: 3  Bad: 0")
file(STRINGS "${WORK}/mass.csv" mass_rows)
list(LENGTH mass_rows mass_count)
if(NOT mass_count EQUAL 4)
  message(FATAL_ERROR "mass production recorded ${mass_count} lines, expected a header and 3 rows")
endif()
# A record whose last line lost its line end (edited by hand, cut by a
# crash) gets the next row on a line of its own.
file(WRITE "${WORK}/noeol.csv" "date,time\nold row")
run_cli(0 auto_noeol --simulate=${WORK}/auto.ini auto --steps write,verify --record noeol.csv
        op_a.bin)
file(STRINGS "${WORK}/noeol.csv" noeol_rows)
list(LENGTH noeol_rows noeol_count)
list(GET noeol_rows 1 noeol_old)
list(GET noeol_rows 2 noeol_new)
if(NOT noeol_count EQUAL 3 OR NOT noeol_old STREQUAL "old row")
  message(FATAL_ERROR "a record without its last line end became:\n${noeol_rows}")
endif()
expect_contains("${noeol_new}" ",CH1,W25X05,EF3010,op_a.bin,")

# A bench needs the record: a row that cannot be written fails the run
# (exit 1) with the system's reason, even for a good chip; mass production
# stops at the first such chip.
file(MAKE_DIRECTORY "${WORK}/rec_folder")
file(WRITE "${WORK}/rec_file" "x")
foreach(case "auto|rec_folder|Is a directory|Good: 1  Bad: 0"
             "auto|rec_file/records/r.csv|Not a directory|Good: 1  Bad: 0"
             "auto|/dev/full|No space left on device|Good: 1  Bad: 0"
             "mass|rec_folder|Is a directory|mass production stopped")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 command)
  list(GET case 1 target)
  list(GET case 2 reason)
  list(GET case 3 told)
  set(config auto.ini)
  set(extra "")
  if(command STREQUAL "mass")
    set(config mass.ini)
    set(extra --chip W25X05 --count 3)
  endif()
  run_cli(1 unrecorded --simulate=${WORK}/${config} ${command} ${extra} --steps write,verify
          --record ${target} op_a.bin)
  expect_contains("${unrecorded}" "cannot write the production record ${target}: ${reason}")
  expect_contains("${unrecorded}" "${told}")
  if(command STREQUAL "mass")
    expect_contains("${unrecorded}" "Good: 1  Bad: 0")
  endif()
endforeach()
file(READ "${WORK}/rec_file" rec_file_kept)
if(NOT rec_file_kept STREQUAL "x")
  message(FATAL_ERROR "the file in the record's path was changed: ${rec_file_kept}")
endif()

# A disk that fills up in the middle of a row: the half row is taken back,
# the record stays as it was. Needs a small tmpfs (root, mount allowed).
set(full_disk "${WORK}/full_disk")
file(MAKE_DIRECTORY "${full_disk}")
execute_process(COMMAND mount -t tmpfs -o size=64k tmpfs "${full_disk}"
  RESULT_VARIABLE mount_code OUTPUT_QUIET ERROR_QUIET)
if(mount_code STREQUAL "0")
  # The record's last page has 30 bytes free, the rest of the disk none.
  string(REPEAT "r" 4055 old_rows)
  set(full_record "date,time\n${old_rows}\n")
  file(WRITE "${full_disk}/rec.csv" "${full_record}")
  execute_process(COMMAND dd if=/dev/zero of=${full_disk}/filler bs=4096
    OUTPUT_QUIET ERROR_QUIET)
  execute_process(COMMAND "${CLI}" --simulate=${WORK}/auto.ini auto --steps write,verify
      --record ${full_disk}/rec.csv op_a.bin
    WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE full_code OUTPUT_VARIABLE full_out
    ERROR_VARIABLE full_out)
  file(READ "${full_disk}/rec.csv" full_after)
  execute_process(COMMAND umount "${full_disk}")
  if(NOT full_code STREQUAL "1")
    message(FATAL_ERROR "auto on a full disk: exit ${full_code}, expected 1\n${full_out}")
  endif()
  expect_contains("${full_out}" "rec.csv: No space left on device")
  if(NOT full_after STREQUAL full_record)
    message(FATAL_ERROR "a row that did not fit left the record changed:\n${full_after}")
  endif()
else()
  message(STATUS "full-disk record check skipped: no tmpfs could be mounted")
endif()

# mass ended by SIGTERM or SIGHUP while a chip is being written: that chip
# is stopped and recorded as bad, and the tool exits 1. The slow replies give
# the signal seconds to arrive during the write.
file(WRITE "${WORK}/slow.ini"
  "[Socket1]\nChipId=EF3010\nCapacity=64K\n[Faults]\nReplyDelayMs=150\n")
foreach(signal TERM HUP)
  file(REMOVE "${WORK}/sig.csv" "${WORK}/sig.err")
  execute_process(COMMAND sh -c [=[
"$0" --simulate=slow.ini mass --chip W25X05 --steps write,verify --record sig.csv op_a.bin \
  >sig.out 2>sig.err & pid=$!
tries=0
until grep -q "Writing chip. Data length" sig.err; do
  tries=$((tries + 1)); [ $tries -gt 400 ] && break; sleep 0.05
done
kill -$1 $pid
wait $pid]=] "${CLI}" ${signal}
    WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE sig_code)
  file(READ "${WORK}/sig.out" sig_out)
  file(READ "${WORK}/sig.err" sig_err)
  if(NOT sig_code STREQUAL "1")
    message(FATAL_ERROR "mass ended by SIG${signal}: exit ${sig_code}, expected 1\n${sig_out}${sig_err}")
  endif()
  expect_contains("${sig_err}" "mass production ended by SIG${signal}.")
  expect_contains("${sig_out}" "Good: 0  Bad: 1")
  file(STRINGS "${WORK}/sig.csv" sig_rows)
  list(LENGTH sig_rows sig_count)
  if(NOT sig_count EQUAL 2)
    message(FATAL_ERROR "SIG${signal} left ${sig_count} record lines, expected a header and 1 row")
  endif()
  list(GET sig_rows 1 sig_row)
  expect_contains("${sig_row}" ",CH1,W25X05,EF3010,op_a.bin,")
  expect_contains("${sig_row}" ",write+verify,bad,")
endforeach()

# Intel HEX and CAP files go through the same loading as File > Open.
run_cli(0 auto_hex --simulate=${WORK}/auto.ini auto --steps write,verify --record rec.csv
        "${formats}/objcopy_16.hex")
expect_contains("${auto_hex}" "Good: 1  Bad: 0")
run_cli(0 auto_cap --simulate=${WORK}/auto.ini auto --steps write,verify --record rec.csv w.CAP)
expect_contains("${auto_cap}" "Good: 1  Bad: 0")

# project: write a project file for a Skar, download it with its data file, read it back.
string(REPEAT "0123456789abcdef" 320 project_data)  # 5120 bytes: three write blocks
file(WRITE "${WORK}/fw.bin" "${project_data}")
run_cli(0 prj_written project write fw.gprj --chip W25Q64 --data fw.bin --steps erase,write,verify
        --limit 300)
expect_contains("${prj_written}" "Project written: fw.gprj")
expect_contains("${prj_written}" "5120 bytes, CRC32 ")
file(STRINGS "${WORK}/fw.gprj" prj_lines)
list(LENGTH prj_lines prj_count)
if(NOT prj_count EQUAL 27)
  message(FATAL_ERROR "the project file has ${prj_count} lines, expected 27")
endif()
file(READ "${WORK}/fw.gprj" prj_text HEX)
expect_contains("${prj_text}" "0d0a")  # CR LF line ends
foreach(line "PrjName=fw.bin" "ChipName=W25Q64" "ChipID=EF4017" "ChipType=1" "FileLen=00001400"
             "OprIdCheck=00" "OprErase=01" "TimesEn=01" "TimesMax=0000012C" "SnEn=00")
  list(FIND prj_lines "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the project file lacks the line ${line}:\n${prj_lines}")
  endif()
endforeach()
file(WRITE "${WORK}/skar.ini" "[Programmer]\nModel=Skar\n")
run_cli(0 prj_down --simulate=${WORK}/skar.ini --trace prj.txt project download fw.gprj)
expect_contains("${prj_down}" "Verifying data file")
file(READ "${WORK}/prj.txt" prj_trace)
expect_contains("${prj_trace}" "OUT 02 44 00 01 02 04 00 00 01 ")
expect_contains("${prj_trace}" "OUT 02 35 00 01 00 0C 01 01 00 00 00 00 00 00 14 00 08 00")
expect_contains("${prj_trace}" "OUT 02 34 00 01 00 0C 01 01 00 00 00 00 00 00 14 00 10 00")
# Refusals: not a Skar, a data file changed since, options out of range, an unknown chip.
run_cli(1 prj_velor --simulate project download fw.gprj)
expect_contains("${prj_velor}" "Skar")
file(WRITE "${WORK}/fw2.bin" "${project_data}x")
run_cli(1 prj_changed --simulate=${WORK}/skar.ini --trace prj2.txt project download fw.gprj --data fw2.bin)
file(READ "${WORK}/prj2.txt" prj2_trace)
string(FIND "${prj2_trace}" "OUT 02 44" sent)
if(NOT sent EQUAL -1)
  message(FATAL_ERROR "a changed data file was downloaded:\n${prj2_trace}")
endif()
run_cli(64 prj_limit project write x.gprj --chip W25Q64 --data fw.bin --limit 70000)
expect_contains("${prj_limit}" "65535")
run_cli(64 prj_steps project write x.gprj --chip W25Q64 --data fw.bin --steps write,burn)
expect_contains("${prj_steps}" "\"burn\"")
run_cli(1 prj_chip project write x.gprj --chip NOSUCHCHIP --data fw.bin)
expect_contains("${prj_chip}" "not in the catalogue")
run_cli(1 prj_nodata project write x.gprj --chip W25Q64 --data missing.bin)
expect_contains("${prj_nodata}" "missing.bin")
if(EXISTS "${WORK}/x.gprj")
  message(FATAL_ERROR "a refused project write left x.gprj")
endif()
# A Skar whose storage holds the project of an earlier download.
file(WRITE "${WORK}/stored.ini" "[Programmer]\nModel=Skar\n[Storage]\nProjectFile=fw.gprj\nDataFile=fw.bin\n")
run_cli(0 stored_info --simulate=${WORK}/stored.ini info)
expect_contains("${stored_info}" "Skar")
file(WRITE "${WORK}/stored_bad.ini" "[Storage]\nDataFile=none.bin\n")
run_cli(1 stored_bad --simulate=${WORK}/stored_bad.ini info)
expect_contains("${stored_bad}" "[Storage] DataFile")
# firmware: the packages the automatic choice sees; an update of the simulated
# programmer from the demo package the build put into bin/iap; a bad package
# refused before anything is sent; a rejected image check and the retry by hand.
run_cli(0 help_firmware firmware --help)
foreach(option update list)
  expect_contains("${help_firmware}" "${option}")
endforeach()
run_cli(0 fw_list --simulate firmware list)
expect_contains("${fw_list}" "firmware V1.2.3 (version 123)")
expect_contains("${fw_list}" "version 124  <- automatic choice")
expect_contains("${fw_list}" "not for Velor")
expect_contains("${fw_list}" "Automatic choice: Velor_010204.iap")
run_cli(0 fw_update --simulate --trace fw.txt firmware update)
expect_contains("${fw_update}" "The programmer is in its boot loader.")
expect_contains("${fw_update}" "Updated: Velor now runs firmware V1.2.4")
file(READ "${WORK}/fw.txt" fw_trace)
foreach(frame "OUT 02 F0 00 01 00 00 D5 35" "OUT 02 F1 00 01 04 06 00 00 00 00 04 00"
              "OUT 02 F1 00 01 04 06 00 00 4C 00 04 00" "OUT 02 F3 00 01 00 14 00 00 50 00"
              "OUT 02 F2 00 01 00 00 15 4C")
  expect_contains("${fw_trace}" "${frame}")
endforeach()
file(WRITE "${WORK}/bad.iap" "not a firmware package")
run_cli(1 fw_bad --simulate --trace fw_bad.txt firmware update bad.iap)
expect_contains("${fw_bad}" "The firmware package is not valid.")
expect_contains("${fw_bad}" "nothing was sent")
file(READ "${WORK}/fw_bad.txt" fw_bad_trace)
string(FIND "${fw_bad_trace}" "OUT 02 F" fw_bad_sent)
if(NOT fw_bad_sent EQUAL -1)
  message(FATAL_ERROR "a bad package still sent a boot loader frame:\n${fw_bad_trace}")
endif()
run_cli(1 fw_missing --simulate firmware update missing.iap)
expect_contains("${fw_missing}" "missing.iap")
file(WRITE "${WORK}/fw_check.ini" "[Programmer]\nBootDelayMs=200\n[Faults]\nImageCheckFails=1\n")
run_cli(1 fw_rejected --simulate=${WORK}/fw_check.ini firmware update)
expect_contains("${fw_rejected}" "The firmware check failed")
expect_contains("${fw_rejected}" "--in-boot-loader")
file(WRITE "${WORK}/fw_boot.ini" "[Programmer]\nStartInBootLoader=1\nBootDelayMs=200\n")
run_cli(1 fw_boot_no_package --simulate=${WORK}/fw_boot.ini firmware update)
expect_contains("${fw_boot_no_package}" "name the package")
run_cli(0 fw_boot --simulate=${WORK}/fw_boot.ini firmware update --in-boot-loader
        "${WORK}/../../bin/iap/Velor_010204.iap")
expect_contains("${fw_boot}" "now runs firmware V1.2.4")
# Several programmers: two simulated ones on one bus. list shows both and
# marks the one used; --device reaches each by serial or by BUS:ADDR.
file(WRITE "${WORK}/bench_a.ini" "[Programmer]\nSerial=TSY-AAAA-0001\n")
# The second one holds other chips, in both sockets, so a --device that
# is not honoured shows.
file(WRITE "${WORK}/bench_b.ini" "[Programmer]\nModel=Skar\nSerial=TSY-BBBB-0002\n"
  "[Socket1]\nChipId=EF3010\nCapacity=64K\n[Socket2]\nPresent=1\nChipId=EF3010\nCapacity=64K\n")
set(bench --simulate=bench_a.ini --simulate=bench_b.ini)
run_cli(0 bench_list ${bench} list)
expect_contains("${bench_list}" "*   1:1      Velor    V1.2.3       TSY-AAAA-0001")
expect_contains("${bench_list}" "    1:2      Skar     V1.2.3       TSY-BBBB-0002")
run_cli(0 bench_list_b ${bench} --device TSY-BBBB-0002 list)
expect_contains("${bench_list_b}" "    1:1      Velor")
expect_contains("${bench_list_b}" "*   1:2      Skar")
foreach(case "TSY-BBBB-0002|Skar|TSY-BBBB-0002" "1:2|Skar|TSY-BBBB-0002"
             "1:1|Velor|TSY-AAAA-0001" "TSY-AAAA-0001|Velor|TSY-AAAA-0001")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 device)
  list(GET case 1 model)
  list(GET case 2 serial)
  run_cli(0 bench_info ${bench} --device ${device} info)
  expect_contains("${bench_info}" "Model:     ${model}")
  expect_contains("${bench_info}" "Serial:    ${serial}")
endforeach()
run_cli(0 bench_first ${bench} info)
expect_contains("${bench_first}" "Serial:    TSY-AAAA-0001")
run_cli(2 bench_nowhere ${bench} --device 1:3 info)
expect_contains("${bench_nowhere}" "No programmer at USB bus 1 address 3")
run_cli(2 bench_noserial ${bench} --device TSY-NONE info)
expect_contains("${bench_noserial}" "No programmer with the serial number TSY-NONE")
run_cli(2 bench_list_none ${bench} --device TSY-NONE list)
expect_contains("${bench_list_none}" "matches --device TSY-NONE")
run_cli(1 bench_twins --simulate --simulate --device TSY-0000-0000-0001 info)
expect_contains("${bench_twins}" "2 programmers carry the serial number TSY-0000-0000-0001")
# Chip commands reach the chosen programmer: the first holds a W25Q64
# (EF4017) in CH1 only, the second a W25X05 (EF3010) in each socket.
foreach(case "TSY-BBBB-0002|CH2: chip present|EF3010|EF4017"
             "1:2|CH2: chip present|EF3010|EF4017"
             "TSY-AAAA-0001|CH2: empty|EF4017|EF3010"
             "1:1|CH2: empty|EF4017|EF3010")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 device)
  list(GET case 1 ch2)
  list(GET case 2 id)
  list(GET case 3 other_id)
  run_cli(0 bench_sockets ${bench} --device ${device} sockets)
  expect_contains("${bench_sockets}" "CH1: chip present")
  expect_contains("${bench_sockets}" "${ch2}")
  run_cli(0 bench_detect ${bench} --device ${device} detect)
  expect_contains("${bench_detect}" "Chip ID:   ${id}")
  string(FIND "${bench_detect}" "${other_id}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "detect on ${device} names ${other_id}:\n${bench_detect}")
  endif()
endforeach()

# --version, and the exit codes in the help of the tool and of each command.
run_cli(0 version --version)
expect_contains("${version}" "tessary-cli ")
foreach(command "" list info chips write mass)
  run_cli(0 command_help ${command} --help)
  expect_contains("${command_help}" "Exit codes:")
  expect_contains("${command_help}" "64  wrong command-line usage")
endforeach()
run_cli(0 help_device --help)
foreach(option --device --quiet --version list)
  expect_contains("${help_device}" "${option}")
endforeach()

# --- Conventions a script and a shell user expect ---------------------------
get_filename_component(program_dir "${CLI}" DIRECTORY)
file(WRITE "${WORK}/no_chip.ini" "[Socket1]\nPresent=0\n")

# Runs the tool with stdout and stderr apart: <prefix>_out and <prefix>_err.
function(run_cli_apart expected_code prefix)
  cmake_parse_arguments(RUN "" "INPUT" "" ${ARGN})
  set(input_args "")
  if(RUN_INPUT)
    set(input_args INPUT_FILE "${RUN_INPUT}")
  endif()
  execute_process(COMMAND "${CLI}" ${RUN_UNPARSED_ARGUMENTS}
    WORKING_DIRECTORY "${WORK}" ${input_args}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT "${code}" STREQUAL "${expected_code}")
    message(FATAL_ERROR "tessary-cli ${RUN_UNPARSED_ARGUMENTS}: exit ${code}, expected ${expected_code}\n${out}\n${err}")
  endif()
  set(${prefix}_out "${out}" PARENT_SCOPE)
  set(${prefix}_err "${err}" PARENT_SCOPE)
endfunction()

function(expect_missing text needle)
  string(FIND "${text}" "${needle}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "did not expect '${needle}' in:\n${text}")
  endif()
endfunction()

# The help names every exit code, 8 and 9 included.
run_cli(0 codes_help --help)
foreach(line "  8   the programmer does not answer"
             "  9   the programmer runs its boot loader and needs a firmware update")
  expect_contains("${codes_help}" "${line}")
endforeach()

# Language of the log: English unless --lang chooses; the Chinese texts are
# those of the language files, byte for byte. "lang|must appear|must not
# appear", the texts in each separated by "^".
file(WRITE "${WORK}/lang.ini"
  "[Programmer]\nEraseBusyPolls=0\n[Socket1]\nChipId=EF3010\nCapacity=64K\n")
foreach(case "-|CH1 Erasing chip^CH1 Blank check.^The chip is blank and can be written directly.|擦除^芯片^秒"
             "--lang=en|CH1 Erasing chip^CH1 Erase successful. Elapsed |擦除"
             "--lang=EN|CH1 Erasing chip|擦除"
             "--lang=cn|CH1 擦除芯片^CH1 擦除成功.共耗时^CH1 该芯片是空的，可以直接写入.|Erasing^晶片"
             "--lang=tc|CH1 擦除晶片^CH1 擦除成功.共耗時^CH1 該晶片是空的，可以直接寫入.|Erasing^该芯片")
  string(REGEX MATCH "^([^|]*)\\|([^|]*)\\|([^|]*)$" matched "${case}")
  set(lang "${CMAKE_MATCH_1}")
  string(REPLACE "^" ";" present "${CMAKE_MATCH_2}")
  string(REPLACE "^" ";" absent "${CMAKE_MATCH_3}")
  set(lang_args --simulate=lang.ini erase)
  if(NOT lang STREQUAL "-")
    list(PREPEND lang_args "${lang}")
  endif()
  run_cli_apart(0 lang ${lang_args})
  foreach(needle ${present})
    expect_contains("${lang_err}" "${needle}")
  endforeach()
  foreach(needle ${absent})
    expect_missing("${lang_err}" "${needle}")
  endforeach()
endforeach()
run_cli(64 lang_bad --simulate --lang=fr info)
expect_contains("${lang_bad}" "--lang")

# Standard input and output: read - gives the chip and nothing else on
# stdout; write -, verify - and auto - take raw binary from stdin. A device
# such as /dev/stdout is written as named, never as /dev/stdout.bin.
file(WRITE "${WORK}/pipe.ini"
  "[Programmer]\nEraseBusyPolls=0\n[Socket1]\nChipId=EF3010\nCapacity=64K\nPersist=1\nImage=pipe.img\n")
string(REPEAT "pipe data 0123456789abcdef" 100 pipe_data)  # 2600 bytes
file(WRITE "${WORK}/pipe_in.bin" "${pipe_data}")
string(REPEAT "ff" 62936 pipe_erased_tail)  # 65536 - 2600
file(READ "${WORK}/pipe_in.bin" pipe_hex HEX)
run_cli_apart(0 pipe_write --simulate=pipe.ini write - INPUT pipe_in.bin)
expect_chip(pipe.img "${pipe_hex}${pipe_erased_tail}" "write - from stdin")
if(NOT pipe_write_out STREQUAL "")
  message(FATAL_ERROR "write - printed on stdout:\n${pipe_write_out}")
endif()
run_cli_apart(0 pipe_verify --simulate=pipe.ini verify - INPUT pipe_in.bin)
file(WRITE "${WORK}/pipe_other.bin" "other data")
run_cli_apart(1 pipe_verify_other --simulate=pipe.ini verify - INPUT pipe_other.bin)
expect_contains("${pipe_verify_other_err}" "verify: data differs at 0x00000000")
execute_process(COMMAND "${CLI}" --simulate=pipe.ini read -
  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE code OUTPUT_FILE "${WORK}/pipe_out.bin"
  ERROR_VARIABLE pipe_read_err)
if(NOT code STREQUAL "0")
  message(FATAL_ERROR "read -: exit ${code}\n${pipe_read_err}")
endif()
file(READ "${WORK}/pipe_out.bin" pipe_out_hex HEX)
if(NOT pipe_out_hex STREQUAL "${pipe_hex}${pipe_erased_tail}")
  string(LENGTH "${pipe_out_hex}" pipe_out_digits)
  message(FATAL_ERROR "read - wrote ${pipe_out_digits} hex digits that are not the chip")
endif()
expect_contains("${pipe_read_err}" "Read 65536 bytes to standard output")
file(REMOVE /dev/stdout.bin)
execute_process(COMMAND "${CLI}" --simulate=pipe.ini read /dev/stdout
  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE code OUTPUT_VARIABLE pipe_dev_out
  ERROR_VARIABLE pipe_dev_err)
string(LENGTH "${pipe_dev_out}" pipe_dev_length)
if(NOT code STREQUAL "0" OR EXISTS /dev/stdout.bin OR pipe_dev_length LESS 2600)
  message(FATAL_ERROR "read /dev/stdout: exit ${code}, ${pipe_dev_length} characters\n${pipe_dev_err}")
endif()
# Nothing on stdin, more than the chip holds, and --json where the data goes.
file(WRITE "${WORK}/pipe_empty.bin" "")
run_cli_apart(1 pipe_empty --simulate=pipe.ini write - INPUT pipe_empty.bin)
expect_contains("${pipe_empty_err}" "data file (standard input) holds no data")
string(REPEAT "${pipe_data}" 26 pipe_big)  # 67600 bytes, more than 64 KiB
file(WRITE "${WORK}/pipe_big.bin" "${pipe_big}")
run_cli_apart(1 pipe_big --simulate=pipe.ini write - INPUT pipe_big.bin)
expect_contains("${pipe_big_err}" "standard input holds more than the 65536 bytes")
expect_chip(pipe.img "${pipe_hex}${pipe_erased_tail}" "refused writes from stdin")
run_cli_apart(64 pipe_json --simulate=pipe.ini --json read -)
# A terminal on stdin is a forgotten pipe, not chip data (script(1) gives
# the tool a terminal).
find_program(SCRIPT script)
if(SCRIPT)
  execute_process(COMMAND "${SCRIPT}" -qec "'${CLI}' --simulate=pipe.ini write -" /dev/null
    WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE code OUTPUT_VARIABLE pipe_tty ERROR_VARIABLE pipe_tty
    INPUT_FILE /dev/null)
  if(NOT code STREQUAL "1")
    message(FATAL_ERROR "write - from a terminal: exit ${code}\n${pipe_tty}")
  endif()
  expect_contains("${pipe_tty}" "standard input is a terminal")
  expect_chip(pipe.img "${pipe_hex}${pipe_erased_tail}" "write - refused from a terminal")
endif()
file(GLOB pipe_copies "${program_dir}/temp/stdin-*")
if(pipe_copies)
  message(FATAL_ERROR "copies of stdin were left behind: ${pipe_copies}")
endif()

# --json: one document on stdout with the documented fields; the expected
# documents are written out from the simulated programmer's defaults (an
# empty socket answers all ones on its floating data line).
function(expect_json text expected)
  string(JSON type ERROR_VARIABLE json_error TYPE "${text}")
  if(json_error)
    message(FATAL_ERROR "not one JSON document (${json_error}):\n${text}")
  endif()
  if(NOT text STREQUAL "${expected}\n")
    message(FATAL_ERROR "JSON document:\n${text}\nexpected:\n${expected}")
  endif()
endfunction()
file(WRITE "${WORK}/quiet_nand.ini"
  "[Socket1]\nChipId=EFAA21\nCapacity=128M\nPageSize=2048\nBlockSize=128K\nBadBlocks=3\n")
set(velor_json [=["programmer":{"model":"Velor","firmware":"V1.2.3","serial":"TSY-0000-0000-0001"}]=])
set(w25x05_json [=["chip":{"name":"W25X05","type":"25 FLASH","id":"EF3010","capacity":65536}]=])
foreach(case
    [=[--simulate|info|0|{"model":"Velor","firmware":"V1.2.3","hardware":"HW-V2.1","serial":"TSY-0000-0000-0001","boot_loader":false,"catalogue":"V1.1.0","catalogue_error":null}]=]
    [=[--simulate|list|0|{"programmers":[{"bus":1,"address":1,"model":"Velor","firmware":"V1.2.3","serial":"TSY-0000-0000-0001","state":"ready","used":true}]}]=]
    [=[--simulate|sockets|0|{"sockets":[{"socket":"CH1","chip":true},{"socket":"CH2","chip":false}]}]=]
    [=[--simulate=pipe.ini|detect|0|{"id":"EF3010","code":"00EF3010","extra":[0,0],"eeprom_24":false,"chip_answers":true,"matches":[{"name":"W25X05","type":"25 FLASH","manufacturer":"WINBOND","capacity_text":"64KB"}]}]=]
    [=[--simulate=no_chip.ini|detect|1|{"id":"FFFFFF","code":"FFFFFFFF","extra":[255,255],"eeprom_24":false,"chip_answers":false,"matches":[]}]=]
    [=[--simulate|firmware;list|0|{"programmer":{"model":"Velor","firmware":"V1.2.3","version":123},"folders":["@BIN@/iap"],"packages":[{"file":"Plov_010204.iap","path":"@BIN@/iap/Plov_010204.iap","for_model":false,"version":null,"chosen":false},{"file":"Skar_010204.iap","path":"@BIN@/iap/Skar_010204.iap","for_model":false,"version":null,"chosen":false},{"file":"Velor_010204.iap","path":"@BIN@/iap/Velor_010204.iap","for_model":true,"version":124,"chosen":true}],"automatic_choice":{"outcome":"chosen","file":"Velor_010204.iap"}}]=]
    [=[--simulate=pipe.ini|blank|1|{"command":"blank","ok":false,"exit_code":1,@VELOR@,@W25X05@,"socket_mode":"single"}]=]
    [=[--simulate=pipe.ini|erase|0|{"command":"erase","ok":true,"exit_code":0,@VELOR@,@W25X05@,"socket_mode":"single","verified":true}]=]
    [=[--simulate=pipe.ini|write;--address;100;pipe_other.bin|0|{"command":"write","ok":true,"exit_code":0,@VELOR@,@W25X05@,"socket_mode":"single","file":"pipe_other.bin","bytes":10,"address":256,"verified":true}]=]
    [=[--simulate=pipe.ini|verify;--address;100;pipe_other.bin|0|{"command":"verify","ok":true,"exit_code":0,@VELOR@,@W25X05@,"socket_mode":"single","file":"pipe_other.bin","bytes":10,"address":256}]=]
    [=[--simulate=pipe.ini|auto;--steps;erase,write,verify;--record;json.csv;pipe_other.bin|0|{"command":"auto","ok":true,"exit_code":0,@VELOR@,@W25X05@,"socket_mode":"single","file":"pipe_other.bin","bytes":10,"address":0,"good":1,"bad":0}]=]
    [=[--simulate=pipe.ini|read;json_read|0|{"command":"read","ok":true,"exit_code":0,@VELOR@,@W25X05@,"socket_mode":"single","file":"json_read.bin","bytes":65536}]=]
    [=[--simulate|spi-clock;18|0|{"spi_clock":"18MHz"}]=]
    [=[--simulate|dma;off|0|{"spi_dma":false}]=]
    [=[--simulate|dma|64|{"command":"dma","ok":false,"exit_code":64}]=]
    [=[--simulate=quiet_nand.ini|nand-scan|0|{"chip":{"name":"W25N01GV","type":"NAND FLASH","capacity":134217728},"sockets":[{"socket":"CH1","blocks":1024,"good_blocks":1023,"bad_blocks":[3]}]}]=]
    [=[-|info|2|{"command":"info","ok":false,"exit_code":2}]=]
    [=[-|write|64|{"command":"write","ok":false,"exit_code":64}]=]
    [=[-|convert;a.hex;b.bin|64|{"command":"convert","ok":false,"exit_code":64}]=]
    [=[-|write;pipe_other.bin|2|{"command":"write","ok":false,"exit_code":2}]=])
  string(REGEX MATCH "^([^|]*)\\|([^|]*)\\|([^|]*)\\|(.*)$" matched "${case}")
  set(simulate "${CMAKE_MATCH_1}")
  set(command "${CMAKE_MATCH_2}")
  set(code "${CMAKE_MATCH_3}")
  set(expected "${CMAKE_MATCH_4}")
  string(REPLACE "@VELOR@" "${velor_json}" expected "${expected}")
  string(REPLACE "@W25X05@" "${w25x05_json}" expected "${expected}")
  string(REPLACE "@BIN@" "${program_dir}" expected "${expected}")
  if(simulate STREQUAL "-")
    set(simulate "")
  endif()
  run_cli_apart(${code} json ${simulate} ${command} --json)
  expect_json("${json_out}" "${expected}")
endforeach()
# The option may come first too; chips with odd names keep every character.
run_cli_apart(0 json_first --json --simulate sockets)
expect_json("${json_first_out}" [=[{"sockets":[{"socket":"CH1","chip":true},{"socket":"CH2","chip":false}]}]=])
find_program(SQLITE3 sqlite3)
if(SQLITE3)
  get_filename_component(program_dir "${CLI}" DIRECTORY)
  file(COPY_FILE "${program_dir}/login.dat" "${WORK}/odd.dat")
  execute_process(COMMAND "${SQLITE3}" "${WORK}/odd.dat"
    "INSERT INTO ChipName (ChipName,ChipType,ManufName,MemoryType,Capacity,PageSize,BlockSize,OTPSize,Voltage,ChipID,ChipPara,ChipPara1,EraseTime,Adder) SELECT 'ODD\"1\\'||char(9)||'X',ChipType,'ODDMAKER',MemoryType,Capacity,PageSize,BlockSize,OTPSize,Voltage,'AB7777',ChipPara,ChipPara1,EraseTime,'USER' FROM ChipName WHERE ChipName='W25X05' LIMIT 1;
     INSERT INTO ChipName (ChipName,ChipType,ManufName,MemoryType,Capacity,PageSize,BlockSize,OTPSize,Voltage,ChipID,ChipPara,ChipPara1,EraseTime,Adder) SELECT 'ODD2 芯片',ChipType,'ODDMAKER',MemoryType,Capacity,PageSize,BlockSize,OTPSize,Voltage,'AB7778',ChipPara,ChipPara1,EraseTime,'USER' FROM ChipName WHERE ChipName='W25X05' LIMIT 1;"
    RESULT_VARIABLE code ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "adding the odd chips failed: ${err}")
  endif()
  run_cli_apart(0 odd --catalogue odd.dat chips --manufacturer oddmaker --json)
  expect_json("${odd_out}" [=[{"chips":[{"name":"ODD\"1\\\tX","type":"25 FLASH","manufacturer":"ODDMAKER","capacity":65536,"capacity_text":"64KB","id":"AB7777"},{"name":"ODD2 芯片","type":"25 FLASH","manufacturer":"ODDMAKER","capacity":65536,"capacity_text":"64KB","id":"AB7778"}]}]=])
  run_cli_apart(1 odd_none --catalogue odd.dat chips --json NOSUCHCHIP)
  expect_json("${odd_none_out}" [=[{"chips":[]}]=])
endif()
# A path with a quote and a backslash in the result of a chip command.
file(WRITE "${WORK}/we\"ird\\name.bin" "odd path")
run_cli_apart(0 odd_path --simulate=pipe.ini --json write --address 200 "we\"ird\\name.bin")
string(JSON odd_file ERROR_VARIABLE json_error GET "${odd_path_out}" file)
if(NOT odd_file STREQUAL "we\"ird\\name.bin")
  message(FATAL_ERROR "the file of the JSON result reads '${odd_file}':\n${odd_path_out}")
endif()

# chips without --json: one tab between the columns, the same count of
# fields in every line, "25 FLASH" one of them.
run_cli_apart(0 tabbed chips W25X)
string(REGEX MATCHALL "[^\n]+" tabbed_lines "${tabbed_out}")
list(GET tabbed_lines 0 tabbed_header)
if(NOT tabbed_header STREQUAL "NAME\tTYPE\tMANUFACTURER\tCAPACITY\tID")
  message(FATAL_ERROR "chips header: '${tabbed_header}'")
endif()
list(FIND tabbed_lines "W25X05\t25 FLASH\tWINBOND\t64KB\tEF3010" tabbed_at)
if(tabbed_at EQUAL -1)
  message(FATAL_ERROR "chips lacks the tab-separated W25X05 line:\n${tabbed_out}")
endif()
foreach(line ${tabbed_lines})
  string(REGEX REPLACE "[^\t]" "" tabs "${line}")
  string(LENGTH "${tabs}" tab_count)
  if(NOT tab_count EQUAL 4)
    message(FATAL_ERROR "chips line with ${tab_count} tabs: '${line}'")
  endif()
endforeach()

# -q and -v for every command: -q leaves nothing on stderr of a command
# that succeeds, -v adds the lines that name what was used; neither changes
# stdout. "exit code|arguments (;-separated)|a line only -v shows".
file(WRITE "${WORK}/quiet_nand.ini"
  "[Socket1]\nChipId=EFAA21\nCapacity=128M\nPageSize=2048\nBlockSize=128K\nBadBlocks=3\n")
file(WRITE "${WORK}/quiet_a.bin" "0123456789")
file(WRITE "${WORK}/quiet_b.bin" "abc")
file(WRITE "${WORK}/quiet_skar.ini" "[Programmer]\nModel=Skar\n")
set(verbose_programmer "tessary-cli: programmer Velor, firmware V1.2.3")
foreach(case "0|--simulate;info|${verbose_programmer}"
             "0|--simulate;list|tessary-cli: language file "
             "0|chips;W25X05|tessary-cli: chip catalogue "
             "0|--simulate;detect|${verbose_programmer}"
             "0|--simulate;sockets|${verbose_programmer}"
             "0|--simulate;spi-clock|${verbose_programmer}"
             "0|--simulate;dma;on|${verbose_programmer}"
             "0|--simulate=quiet_nand.ini;nand-scan|${verbose_programmer}"
             "0|convert;quiet_a.bin;quiet_out.bin|tessary-cli: reading quiet_a.bin as raw binary"
             "0|merge;quiet_a.bin@0;quiet_b.bin@4;-o;quiet_m.bin|tessary-cli: merging 2 files"
             "2|probe|tessary-cli: looking for USB 1A86:4567"
             "0|--simulate=pipe.ini;erase|${verbose_programmer}"
             "0|--simulate=pipe.ini;blank|tessary-cli: chip catalogue "
             "0|--simulate=pipe.ini;write;quiet_a.bin|${verbose_programmer}"
             "0|--simulate=pipe.ini;write;--no-verify;quiet_a.bin|${verbose_programmer}"
             "0|--simulate=pipe.ini;verify;quiet_a.bin|${verbose_programmer}"
             "0|--simulate=pipe.ini;read;quiet_read.bin|${verbose_programmer}"
             "0|--simulate=pipe.ini;auto;--steps;erase,write,verify;--record;q.csv;quiet_a.bin|${verbose_programmer}"
             "0|--simulate=pipe.ini;mass;--count;1;--steps;erase,write,verify;--record;q.csv;quiet_a.bin|${verbose_programmer}"
             "0|project;write;quiet.gprj;--chip;W25X05;--data;quiet_a.bin|tessary-cli: chip catalogue "
             "0|--simulate=quiet_skar.ini;project;download;quiet.gprj|tessary-cli: programmer Skar"
             "0|--simulate;firmware;list|${verbose_programmer}")
  string(REGEX MATCH "^([^|]*)\\|([^|]*)\\|(.*)$" matched "${case}")
  set(code "${CMAKE_MATCH_1}")
  set(arguments "${CMAKE_MATCH_2}")
  set(verbose_line "${CMAKE_MATCH_3}")
  run_cli_apart(${code} plain ${arguments})
  run_cli_apart(${code} quiet -q ${arguments})
  run_cli_apart(${code} loud ${arguments} -v)
  if(NOT quiet_err STREQUAL "")
    message(FATAL_ERROR "-q ${arguments} wrote on stderr:\n${quiet_err}")
  endif()
  expect_contains("${loud_err}" "${verbose_line}")
  expect_missing("${plain_err}" "${verbose_line}")
  # Lines that carry the time of day or a duration differ from run to run.
  foreach(stream plain quiet loud)
    string(REGEX REPLACE "[0-9][0-9]:[0-9][0-9]:[0-9][0-9]|[0-9]+\\.[0-9][0-9]" "T" ${stream}_out
           "${${stream}_out}")
  endforeach()
  if(NOT quiet_out STREQUAL plain_out OR NOT loud_out STREQUAL plain_out)
    message(FATAL_ERROR "-q or -v changed the stdout of ${arguments}:\n${plain_out}\n--- -q:\n${quiet_out}\n--- -v:\n${loud_out}")
  endif()
endforeach()

# The manual page describes every command and option that --help shows,
# and every exit code; it has the sections a manual page is expected to have.
file(READ "${SOURCE_DIR}/docs/man/tessary-cli.1" manual)
string(REPLACE "\\-" "-" manual "${manual}")
string(REGEX REPLACE "\\\\f[BIRP]" "" manual "${manual}")
foreach(section NAME SYNOPSIS DESCRIPTION OPTIONS COMMANDS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES
                "SEE ALSO")
  expect_contains("${manual}" ".SH ${section}\n")
endforeach()
# The words of a help text's section (Options:, Subcommands:) that name
# options or commands.
function(help_names help heading out_var)
  string(FIND "${help}" "\n${heading}:\n" at)
  set(names "")
  if(NOT at EQUAL -1)
    string(SUBSTRING "${help}" ${at} -1 rest)
    string(REGEX REPLACE "^\n[^\n]*\n" "" rest "${rest}")
    string(REGEX REPLACE "\n\n.*$" "" rest "${rest}")
    string(REGEX MATCHALL "(^|\n)  (-[a-zA-Z],)?[-a-z]+" found "${rest}")
    foreach(name ${found})
      string(REGEX REPLACE "^\n?  (-[a-zA-Z],)?" "" name "${name}")
      list(APPEND names "${name}")
    endforeach()
  endif()
  set(${out_var} "${names}" PARENT_SCOPE)
endfunction()
run_cli(0 top_help --help)
help_names("${top_help}" Subcommands commands)
help_names("${top_help}" Options global_options)
list(LENGTH commands command_count)
if(command_count LESS 20)
  message(FATAL_ERROR "only ${command_count} commands found in --help:\n${top_help}")
endif()
foreach(option ${global_options})
  expect_contains("${manual}" "${option}")
endforeach()
set(all_commands "")
foreach(command ${commands})
  run_cli(0 command_help ${command} --help)
  help_names("${command_help}" Subcommands nested)
  list(APPEND all_commands "${command}")
  foreach(sub ${nested})
    list(APPEND all_commands "${command} ${sub}")
  endforeach()
endforeach()
foreach(command ${all_commands})
  string(REPLACE " " ";" command_words "${command}")
  run_cli(0 command_help ${command_words} --help)
  help_names("${command_help}" Options options)
  # The command at the start of a line of the page (.B write, .TP then
  # the name), then each of its options somewhere in the page.
  string(REGEX MATCH "\n(\\.B |\\.BR |\\.BI )?${command}( |\n)" described "${manual}")
  if(described STREQUAL "")
    message(FATAL_ERROR "the manual page does not describe '${command}'")
  endif()
  foreach(option ${options})
    expect_contains("${manual}" "${option}")
  endforeach()
endforeach()
string(REGEX MATCHALL "\n  [0-9]+ " help_codes "${top_help}")
string(FIND "${manual}" ".SH EXIT STATUS" exit_at)
string(SUBSTRING "${manual}" ${exit_at} -1 exit_section)
foreach(code ${help_codes})
  string(STRIP "${code}" code)
  expect_contains("${exit_section}" ".TP\n.B ${code}\n")
endforeach()

# Bash completion, driven as bash does it: every command and every option
# that --help shows is offered, and the values of --chip (from the
# catalogue given on the line), --socket, --lang and --steps.
find_program(BASH bash)
set(completion "${SOURCE_DIR}/resources/completion/tessary-cli.bash")
# Completes the words (the last one being completed, "@" for an empty one);
# the offers joined by "|".
function(complete out_var)
  string(REPLACE ";" "\" \"" quoted "${ARGN}")
  string(REPLACE "\"@\"" "\"\"" quoted "\"${quoted}\"")
  string(REGEX REPLACE "^\"(.*)\"$" "\\1" quoted "${quoted}")
  execute_process(COMMAND "${BASH}" -c "source '${completion}'
COMP_WORDS=(\"${CLI}\" \"${quoted}\"); COMP_CWORD=$((\${#COMP_WORDS[@]} - 1)); _tessary_cli
printf '%s|' \"\${COMPREPLY[@]}\""
    WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE code OUTPUT_VARIABLE offers ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "completing ${ARGN} failed (${code}): ${err}")
  endif()
  set(${out_var} "|${offers}" PARENT_SCOPE)
endfunction()
if(BASH)
  complete(offers "@")
  foreach(command ${commands})
    expect_contains("${offers}" "|${command}|")
  endforeach()
  foreach(command ${all_commands})
    string(REPLACE " " ";" command_words "${command}")
    run_cli(0 command_help ${command_words} --help)
    help_names("${command_help}" Options options)
    complete(offers ${command_words} "-")
    foreach(option ${options} ${global_options})
      string(REPLACE "," "|" option "${option}")  # -o,--output: both
      expect_contains("${offers}" "|${option}|")
    endforeach()
  endforeach()
  # "words|offered|not offered", the offers separated by "^".
  foreach(case "write;--chip;W25X0|W25X05|W25Q64^ODD2"
               "--catalogue;odd.dat;read;--chip;ODD|ODD2\\ 芯片|W25X05^ODD2"
               "auto;--socket;@|1^2^both|"
               "--lang;@|en^cn^tc|"
               "mass;--steps;erase,w|erase,write|erase,verify^erase,id"
               "firmware;@|update^list|write"
               "project;@|write^download|update"
               "wr|write|read")
    string(REGEX MATCH "^([^|]*)\\|([^|]*)\\|([^|]*)$" matched "${case}")
    set(words "${CMAKE_MATCH_1}")
    string(REPLACE "^" ";" offered "${CMAKE_MATCH_2}")
    string(REPLACE "^" ";" not_offered "${CMAKE_MATCH_3}")
    if(words MATCHES "odd.dat" AND NOT SQLITE3)
      continue()
    endif()
    complete(offers ${words})
    foreach(word ${offered})
      expect_contains("${offers}" "|${word}|")
    endforeach()
    foreach(word ${not_offered})
      expect_missing("${offers}" "|${word}|")
    endforeach()
  endforeach()
endif()

# Zsh completion, its completion system stood in for by functions that
# print what they are given: every command, every option of every
# command's --help, and chip names from the catalogue.
find_program(ZSH zsh)
if(ZSH)
  set(zsh_completion "${SOURCE_DIR}/resources/completion/_tessary-cli")
  set(zsh_stub "${SOURCE_DIR}/tests/support/zsh_completion_stub.zsh")
  execute_process(COMMAND "${ZSH}" -f "${zsh_stub}" "${zsh_completion}" tessary-cli ""
    OUTPUT_VARIABLE offers RESULT_VARIABLE code ERROR_VARIABLE err)
  set(offers "\n${offers}")
  foreach(command ${commands})
    expect_contains("${offers}" "\n${command}:")
  endforeach()
  foreach(command ${all_commands})
    string(REPLACE " " ";" command_words "${command}")
    run_cli(0 command_help ${command_words} --help)
    help_names("${command_help}" Options options)
    execute_process(COMMAND "${ZSH}" -f "${zsh_stub}" "${zsh_completion}" tessary-cli
                            ${command_words} "--"
      OUTPUT_VARIABLE offers RESULT_VARIABLE code ERROR_VARIABLE err)
    if(NOT code EQUAL 0 OR NOT err STREQUAL "")
      message(FATAL_ERROR "zsh completion of ${command}: ${code} ${err}")
    endif()
    foreach(option ${options} ${global_options})
      string(REPLACE "," ";" names "${option}")  # -o,--output: both
      foreach(name ${names})
        string(FIND "${offers}" "${name}[" spec_at)
        string(FIND "${offers}" "${name}=-[" optional_spec_at)
        if(spec_at EQUAL -1 AND optional_spec_at EQUAL -1)
          message(FATAL_ERROR "zsh completion of '${command}' lacks ${name}:\n${offers}")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(SQLITE3)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env CHIPS=1 "CLI_PROGRAM=${CLI}"
                            "CLI_CATALOGUE=--catalogue ${WORK}/odd.dat"
                            "${ZSH}" -f "${zsh_stub}" "${zsh_completion}"
      OUTPUT_VARIABLE chip_offers)
    set(chip_offers "\n${chip_offers}")
    foreach(name "ODD2 芯片" "W25X05")
      expect_contains("${chip_offers}" "\n${name}\n")
    endforeach()
  endif()
endif()
# records: good, bad and yield from a record of both layouts, per chip, and
# the same as JSON; a date that is not one is refused.
file(WRITE "${WORK}/yield.csv"
  "date,time,socket,chip,chip_id,data_file,byte_sum,steps,result,seconds\n"
  "2026-12-10,08:00:00,CH1 & CH2,W25Q64,EF4017,a.bin,00000001,write,good/bad,1.00\n"
  "2026-12-11,08:00:00,CH1,W25Q32,EF4016,\"a,b.bin\",00000001,write,good,1.00,TSY-1,0001,bench-a\n"
  "2026-12-12,08:00:00,CH1,W25Q64,EF4017,a.bin,00000001,write,good,1.00,TSY-1,0002,bench-a\n")
run_cli(0 yield_all records --record yield.csv)
expect_contains("${yield_all}" "       3        1   75.0%")
run_cli(0 yield_chip records --record yield.csv --by chip --since 2026-12-11)
expect_contains("${yield_chip}" "W25Q32         1        0  100.0%")
expect_contains("${yield_chip}" "W25Q64         1        0  100.0%")
run_cli(0 yield_json records --record yield.csv --by bench --json)
expect_contains("${yield_json}"
  "[{\"bench\": \"\", \"good\": 1, \"bad\": 1, \"yield\": 50.0},{\"bench\": \"bench-a\", \"good\": 2, \"bad\": 0, \"yield\": 100.0}]")
run_cli(64 yield_bad_date records --record yield.csv --since 12/11/2026)
expect_contains("${yield_bad_date}" "is not a date YYYY-MM-DD")
run_cli(1 yield_missing records --record missing.csv)
expect_contains("${yield_missing}" "cannot read the production record missing.csv")
