# Checks that catalogue_builder refuses malformed catalogue sources with the
# file and line, and builds a well-formed one. Run by CTest:
#   cmake -DBUILDER=... -DSCHEMA=... -DWORK=... -P catalogue_builder_test.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(expect_refusal name text expected)
  file(WRITE "${WORK}/${name}" "${text}")
  execute_process(COMMAND "${BUILDER}" "${WORK}/out.dat" "${SCHEMA}" "${WORK}/${name}"
    RESULT_VARIABLE code ERROR_VARIABLE err OUTPUT_QUIET)
  if(code EQUAL 0)
    message(FATAL_ERROR "${name}: accepted, expected refusal '${expected}'")
  endif()
  string(FIND "${err}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${name}: expected '${expected}' in: ${err}")
  endif()
  if(EXISTS "${WORK}/out.dat" OR EXISTS "${WORK}/out.dat.building")
    message(FATAL_ERROR "${name}: a refused build left a catalogue file")
  endif()
endfunction()

expect_refusal(DevInfo.csv "Version\n\"V1.0\n" "DevInfo.csv:2: quoted field is not closed")
expect_refusal(DevInfo.csv "# note\nVersion\nV1 \n" "DevInfo.csv:3: field 1 starts or ends with a blank")
expect_refusal(DevInfo.csv "Version\nV\"1\n" "DevInfo.csv:2: quote inside unquoted field 1")
expect_refusal(DevInfo.csv "Version\n\"V1\"x\n" "DevInfo.csv:2: text after the closing quote")
expect_refusal(ChipType.csv "TypeName,Plov,Velor,Skar\n25 FLASH,Enable,Enable\n"
  "ChipType.csv:2: 3 fields, expected 4")
expect_refusal(ChipType.csv "TypeName,Velor\n" "ChipType.csv:1: header must be")
expect_refusal(Unknown.csv "Version\n" "no table [Unknown]")
set(chip_header "ChipName,ChipType,ManufName,MemoryType,Capacity,PageSize,BlockSize,OTPSize,OTPAddr,Voltage,ChipID,ChipPara,ChipPara1,ParaNote,Para1Note,EraseTime,Adder,Note")
set(chip_row "W25Q64,25 FLASH,WINBOND,SPI FLASH,8388608,256,65536,0,0,3300,EF4017,3,0,a,b,1,Halvern,8MB")
expect_refusal(ChipName.bad.csv
  "${chip_header},Source\nW25Q64,25 FLASH,WINBOND,SPI FLASH,8M,256,65536,0,0,3300,EF4017,3,0,a,b,1,Halvern,8MB,W25Q64JV datasheet\n"
  "ChipName.bad.csv:2: column Capacity needs an integer, found \"8M\"")
# Every chip row says where its facts come from.
expect_refusal(ChipName.bad.csv "${chip_header}\n${chip_row}\n"
  "ChipName.bad.csv:1: header must be \"${chip_header},Source\"")
expect_refusal(ChipName.bad.csv "${chip_header},Source\n${chip_row},\n"
  "ChipName.bad.csv:2: the Source column is empty")
expect_refusal(ChipName.bad.csv "${chip_header},Source\n${chip_row}\n"
  "ChipName.bad.csv:2: 18 fields, expected 19")
expect_refusal(ChipType.csv "TypeName,Plov,Velor,Skar,Origin\n" "ChipType.csv:1: header must be")

# A quoted field may hold commas, doubled quotes and line breaks.
file(WRITE "${WORK}/DevInfo.csv" "Version\n\"V1, \"\"two\"\"\nlines\"\n")
execute_process(COMMAND "${BUILDER}" "${WORK}/out.dat" "${SCHEMA}" "${WORK}/DevInfo.csv"
  RESULT_VARIABLE code ERROR_VARIABLE err)
if(NOT code EQUAL 0 OR NOT EXISTS "${WORK}/out.dat")
  message(FATAL_ERROR "well-formed source refused: ${err}")
endif()

# The source is checked, not stored: the table keeps the columns the program reads.
file(REMOVE "${WORK}/out.dat")
file(WRITE "${WORK}/ChipName.good.csv" "${chip_header},Source\n${chip_row},\"W25Q64JV datasheet, rev. L\"\n")
file(WRITE "${WORK}/ChipType.csv" "TypeName,Plov,Velor,Skar,Source\n25 FLASH,Enable,Enable,Enable,model sheet\n")
execute_process(COMMAND "${BUILDER}" "${WORK}/out.dat" "${SCHEMA}" "${WORK}/ChipName.good.csv"
  "${WORK}/ChipType.csv" RESULT_VARIABLE code ERROR_VARIABLE err)
if(NOT code EQUAL 0 OR NOT EXISTS "${WORK}/out.dat")
  message(FATAL_ERROR "rows with a Source column refused: ${err}")
endif()

# --coverage: the share of a reference list's (code, capacity) pairs that
# some chip row has, one line on standard output. W25Q64 covers the first
# pair only: the second differs in capacity, the third in maker. A part whose
# maker follows the continuation code 7F ("prefix 7F") is covered by a row
# under the 3-byte code read from it, 7F, maker, first device byte: Pm25LD010
# (device 21, 7F9D21) and A25L05PT (device 2020, 7F3720), but not the
# 128 KiB part of the same code, nor a 9D0021 line without the prefix.
file(WRITE "${WORK}/ChipName.second.csv" "${chip_header},Source
PM25LD010,25 FLASH,PMC,SPI FLASH,131072,256,65536,0,0,3300,7F9D21,3,0,a,b,1,Halvern,128KB,flashrom
A25L05PT,25 FLASH,AMIC,SPI FLASH,65536,256,32768,0,0,3300,7F3720,3,0,a,b,1,Halvern,64KB,flashrom
")
set(ref_head "# flashrom commit: 0123456789abcdef0123456789abcdef01234567\n# flashrom date: 2026-01-02\nMaker,Device,Capacity,ID,Names\n")
file(WRITE "${WORK}/ref.csv" "${ref_head}EF,4017,8388608,,W25Q64\nEF,4017,4194304,,W25Q32\nC8,4017,8388608,,GD25Q64
9D,0021,131072,prefix 7F,Pm25LD010\n37,2020,65536,prefix 7F,A25L05PT\n37,2020,131072,prefix 7F,A25L10PT
9D,0021,131072,,RES code\n")
file(REMOVE "${WORK}/out.dat")
execute_process(COMMAND "${BUILDER}" --coverage "${WORK}/ref.csv" "${WORK}/out.dat" "${SCHEMA}"
  "${WORK}/ChipName.good.csv" "${WORK}/ChipName.second.csv" RESULT_VARIABLE code OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
set(expected "catalogue_builder: covers 42.9 % (3 of 7) of the SPI chip codes in flashrom's chip table of 2026-01-02 (0123456789ab)\n")
if(NOT code EQUAL 0 OR NOT out STREQUAL expected)
  message(FATAL_ERROR "coverage: expected '${expected}', got '${out}' (${err})")
endif()

# A reference without its flashrom commit or with a malformed line fails the
# build like a malformed table, and leaves no catalogue.
function(expect_coverage_refusal text expected)
  file(WRITE "${WORK}/ref.csv" "${text}")
  file(REMOVE "${WORK}/out.dat")
  execute_process(COMMAND "${BUILDER}" --coverage "${WORK}/ref.csv" "${WORK}/out.dat" "${SCHEMA}"
    "${WORK}/ChipName.good.csv" RESULT_VARIABLE code ERROR_VARIABLE err OUTPUT_QUIET)
  string(FIND "${err}" "${expected}" at)
  if(code EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "reference '${text}': expected refusal '${expected}', got: ${err}")
  endif()
  if(EXISTS "${WORK}/out.dat" OR EXISTS "${WORK}/out.dat.building")
    message(FATAL_ERROR "reference '${text}': a refused build left a catalogue file")
  endif()
endfunction()
expect_coverage_refusal("Maker,Device,Capacity,Names\nEF,4017,8388608,W25Q64\n"
  "ref.csv: no \"# flashrom commit: \"")
expect_coverage_refusal("${ref_head}EF,40,8388608,,W25Q64\n"
  "ref.csv:4: expected maker (2 hex digits), device (4), capacity, ID")
# A list in the form without the ID column, or an ID kind it does not know.
expect_coverage_refusal("# flashrom commit: 0123456789abcdef0123456789abcdef01234567
# flashrom date: 2026-01-02\nMaker,Device,Capacity,Names\nEF,4017,8388608,W25Q64\n"
  "ref.csv: header must be \"Maker,Device,Capacity,ID,Names\"")
expect_coverage_refusal("${ref_head}37,2020,65536,prefix 7E,A25L05PT\n"
  "ref.csv:4: expected maker (2 hex digits), device (4), capacity, ID")
expect_coverage_refusal("${ref_head}" "ref.csv: no reference lines")
