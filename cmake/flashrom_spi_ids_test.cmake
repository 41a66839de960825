# Checks tools/flashrom_spi_ids.py on a small flashrom-like repository: the
# chips it keeps and merges, the IDs it brings to six digits (a maker after
# the continuation code 7F, a device code longer than two bytes), the ones it
# leaves out, the commit and date it records, and that an ID it cannot read
# stops it. Run by CTest:
#   cmake -DPYTHON=... -DGIT=... -DSCRIPT=... -DWORK=... -P flashrom_spi_ids_test.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/repo/include" "${WORK}/repo/flashchips")

file(WRITE "${WORK}/repo/include/flashchips.h" [=[
#define GENERIC_MANUF_ID	0xFFFF	/* Check if there is a vendor ID */
#define GENERIC_DEVICE_ID	0xFFFF
#define AMIC_ID			0x7F37	/* AMIC */
#define AMIC_A25L05PT		0x2020
#define PMC_ID			0x7F9D	/* PMC */
#define PMC_ID_NOPREFIX		0x9D	/* PMC, missing 0x7F prefix */
#define PMC_PM25LV010		0x7C	/* Same as Pm25LV010A, but the former does not support RDID but RES3 only. */
#define SPANSION_ID		0x01	/* Spansion, same ID as AMD */
#define SPANSION_S25FL512S_UL	0x02200080  /* Uniform Large (256kB) sectors */
#define SPANSION_S25FS512S_UL	0x02200081  /* Uniform Large (256kB) sectors */
#define FUDAN_ID		0x7F7F7F7F7F7F7FA1	/* Shanghai Fudan Microelectronics resides in bank 8 */
#define ATMEL_AT45DB011		/* No ID available */
#define SST_ID			0xBF	/* SST */
#define SST_SST25VF512		0x48	/* REMS */
#define SST_SST39SF010		0xB5
#define WINBOND_NEX_ID		0xEF
#define WINBOND_NEX_W25Q64JV	0x4017
#define WINBOND_NEX_W25Q01JV	0x4021
]=])
file(WRITE "${WORK}/repo/flashchips.c" [=[
#include "flashchips.h"

const struct flashchip flashchips[] = {

#include "flashchips/parts.c"

	{
		.vendor		= "Generic",
		.name		= "unknown SPI chip (RDID)",
		.bustype	= BUS_SPI,
		.manufacture_id	= GENERIC_MANUF_ID,
		.model_id	= GENERIC_DEVICE_ID,
		.total_size	= 0,
	},
	{0}
};
]=])
file(WRITE "${WORK}/repo/flashchips/parts.c" [=[
	{
		.vendor		= "Winbond",
		.name		= "W25Q64JV",
		.bustype	= BUS_SPI,
		.manufacture_id	= WINBOND_NEX_ID,
		.model_id	= WINBOND_NEX_W25Q64JV,
		.total_size	= 8192,
		.block_erasers	= { { .eraseblocks = { {4 * 1024, 2048} }, }, },
	},
	/* A second name for the same code and size: { one line, two names } */
	{
		.vendor		= "Winbond",
		.name		= "W25Q64FV",
		.bustype	= BUS_SPI,
		.manufacture_id	= WINBOND_NEX_ID,
		.model_id	= WINBOND_NEX_W25Q64JV,
		.total_size	= 8192,
	},
	{
		.vendor		= "Winbond",
		.name		= "W25Q01JV",
		.bustype	= BUS_SPI,
		.manufacture_id	= WINBOND_NEX_ID,
		.model_id	= WINBOND_NEX_W25Q01JV,
		.total_size	= 128 * 1024,
	},
	{
		.vendor		= "SST",
		.name		= "SST25VF512",
		.bustype	= BUS_SPI,
		.manufacture_id	= SST_ID,
		.model_id	= SST_SST25VF512,
		.total_size	= 64,
	},
	{
		.vendor		= "SST",
		.name		= "SST39SF010",
		.bustype	= BUS_PARALLEL,
		.manufacture_id	= SST_ID,
		.model_id	= SST_SST39SF010,
		.total_size	= 128,
	},
	{
		.vendor		= "AMIC",
		.name		= "A25L05PT",
		.bustype	= BUS_SPI,
		.manufacture_id	= AMIC_ID,
		.model_id	= AMIC_A25L05PT,
		.total_size	= 64,
	},
	/* The same device code under the maker with and without 7F: two lines. */
	{
		.vendor		= "PMC",
		.name		= "Pm25LV010",
		.bustype	= BUS_SPI,
		.manufacture_id	= PMC_ID_NOPREFIX,
		.model_id	= PMC_PM25LV010,
		.total_size	= 128,
	},
	{
		.vendor		= "PMC",
		.name		= "Pm25LV010A",
		.bustype	= BUS_SPI,
		.manufacture_id	= PMC_ID,
		.model_id	= PMC_PM25LV010,
		.total_size	= 128,
	},
	{
		.vendor		= "Spansion",
		.name		= "S25FL512S",
		.bustype	= BUS_SPI,
		.manufacture_id	= SPANSION_ID,
		.model_id	= SPANSION_S25FL512S_UL,
		.total_size	= 65536,
	},
	{
		.vendor		= "Spansion",
		.name		= "S25FS512S",
		.bustype	= BUS_SPI,
		.manufacture_id	= SPANSION_ID,
		.model_id	= SPANSION_S25FS512S_UL,
		.total_size	= 65536,
	},
	{
		.vendor		= "ENE",
		.name		= "KB9012 (EDI)",
		.bustype	= BUS_SPI,
		.total_size	= 128,
	},
]=])

function(git)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env GIT_AUTHOR_DATE=2026-01-02T03:04:05Z
    GIT_COMMITTER_DATE=2026-01-02T03:04:05Z "${GIT}" -C "${WORK}/repo" -c user.name=test
    -c user.email=test@example.com ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "git ${ARGN}: ${err}")
  endif()
  set(git_out "${out}" PARENT_SCOPE)
endfunction()
git(init -q)
git(add -A)
git(commit -q -m tables)
git(rev-parse HEAD)
string(STRIP "${git_out}" commit)

execute_process(COMMAND "${PYTHON}" "${SCRIPT}" "${WORK}/repo"
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(expected "# SPI chips of flashrom's chip table (flashchips.c), one line per distinct (maker, device,
# capacity, ID). ID \"prefix 7F\": the maker code follows the continuation code 7F, which
# is left out; \"long ID\": the device code is longer, its first two bytes are given.
# The catalogue's SPI NOR coverage is measured against this list; do not edit it by
# hand, make it again with tools/flashrom_spi_ids.py from a newer flashrom clone.
# flashrom commit: ${commit}
# flashrom date: 2026-01-02
Maker,Device,Capacity,ID,Names
01,0220,67108864,long ID,S25FL512S;S25FS512S
37,2020,65536,prefix 7F,A25L05PT
9D,007C,131072,,Pm25LV010
9D,007C,131072,prefix 7F,Pm25LV010A
BF,0048,65536,,SST25VF512
EF,4017,8388608,,W25Q64JV;W25Q64FV
EF,4021,134217728,,W25Q01JV
")
if(NOT code EQUAL 0 OR NOT out STREQUAL expected)
  message(FATAL_ERROR "expected:\n${expected}\ngot (exit ${code}):\n${out}${err}")
endif()

# A maker further down the JEDEC banks (several 7F first) has no six-digit
# form: the script stops rather than leave it out.
file(APPEND "${WORK}/repo/flashchips/parts.c" [=[
	{
		.vendor		= "Fudan",
		.name		= "FM25F005",
		.bustype	= BUS_SPI,
		.manufacture_id	= FUDAN_ID,
		.model_id	= 0x3110,
		.total_size	= 64,
	},
]=])
git(commit -q -a -m bank8)
execute_process(COMMAND "${PYTHON}" "${SCRIPT}" "${WORK}/repo"
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(FIND "${err}" "FM25F005: maker code 7F7F7F7F7F7F7FA1 is not one continuation code 7F" at)
if(code EQUAL 0 OR at EQUAL -1)
  message(FATAL_ERROR "a maker of bank 8 was not refused (exit ${code}): ${err}")
endif()
git(reset -q --hard HEAD~1)

# A chip whose ID the script cannot read would silently shrink the list.
file(APPEND "${WORK}/repo/flashchips/parts.c" [=[
	{
		.vendor		= "Winbond",
		.name		= "W25Q02JV",
		.bustype	= BUS_SPI,
		.manufacture_id	= WINBOND_NEX_ID,
		.model_id	= WINBOND_NEX_W25Q02JV,
		.total_size	= 256 * 1024,
	},
]=])
git(commit -q -a -m more)
execute_process(COMMAND "${PYTHON}" "${SCRIPT}" "${WORK}/repo"
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(FIND "${err}" "cannot read the ID or size of W25Q02JV" at)
if(code EQUAL 0 OR at EQUAL -1)
  message(FATAL_ERROR "an unknown ID macro was not refused (exit ${code}): ${err}")
endif()
