// What must not move with the word size: the records that cross the
// interface and the processor entry, and the parameter files on flash. The
// same committed bytes are checked by every build (x86-64 and the camera's
// 32-bit ARM, see scripts/test-arm), so a file written by one build is the
// file written by the other for the same row.
#include <limits.h>
#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <type_traits>

#include <gtest/gtest.h>

#include "ParameterFolder.h"
#include "sensorcontroller/ISensorController.h"
#include "sensorcontroller/ia_ioctrl.h"

// ---------------------------------------------------------------------------
// Layouts, checked by the compiler of each architecture.

static_assert(sizeof(u32) == 4 && sizeof(s32) == 4 && sizeof(u16) == 2, "fixed-width words");
static_assert(sizeof(INT64) == 8, "file lengths are 64-bit on every architecture");

// Parameter files hold arrays of KeyVal: key then value, no padding.
static_assert(std::is_standard_layout<KeyVal>::value && std::is_trivially_copyable<KeyVal>::value,
              "KeyVal is plain data");
static_assert(offsetof(KeyVal, key) == 0 && offsetof(KeyVal, value) == 4 && alignof(KeyVal) == 4,
              "KeyVal is key at 0, value at 4");

// The processor library fills these records through a void*: every field
// sits where the processor expects it, whatever the host's pointer size.
static_assert(offsetof(dnaCmdList, cmd_list) == 4 && alignof(dnaCmdList) == 4, "dnaCmdList layout");
static_assert(offsetof(ia_dynamic_params_attr_st, default_val) == 4 &&
                  offsetof(ia_dynamic_params_attr_st, reserved) == 8 &&
                  offsetof(ia_dynamic_params_attr_st, items_cnt) == 16 &&
                  offsetof(ia_dynamic_params_attr_st, item) == 20 && alignof(ia_dynamic_params_attr_st) == 4,
              "ia_dynamic_params_attr_st layout");
static_assert(offsetof(dn_thr_st, n2d_thr) == 4 && offsetof(dn_thr_st, dn_sensitivity) == 8, "dn_thr_st layout");
static_assert(offsetof(dn_time_st, d2n_min) == 4 && offsetof(dn_time_st, n2d_hour) == 8 &&
                  offsetof(dn_time_st, n2d_min) == 12,
              "dn_time_st layout");
static_assert(offsetof(ia_sensor_check_st, result) == 12, "the sensor check answer follows the three request words");
static_assert(std::is_same<std::underlying_type<ia_cmd_e>::type, int>::value, "commands travel as int");

// A handler is a pointer to member function: two words (entry and this
// adjustment) in both the x86-64 and the ARM C++ ABI. The map's rows hold it
// between the two numbers and the names, so a row is 112 bytes on 32-bit ARM
// and 120 on x86-64; nothing stores rows, only the names are compared.
static_assert(sizeof(IaCmdFunc) == 2 * sizeof(void*), "a member-function pointer is two words");
static_assert(offsetof(keycmd, ia_cmd) == 4 && offsetof(keycmd, func) == 8, "keycmd numbers come first");
static_assert(offsetof(keycmd, key_name) == 8 + sizeof(IaCmdFunc) &&
                  offsetof(keycmd, func_name) == offsetof(keycmd, key_name) + KEYCMD_KEY_NAME_SIZE,
              "keycmd names follow the handler");
static_assert(sizeof(keycmd) == 8 + sizeof(IaCmdFunc) + KEYCMD_KEY_NAME_SIZE + KEYCMD_FUNC_NAME_SIZE,
              "keycmd has no padding");

using namespace sensortest;

namespace {

// One row touching every byte boundary of both words, the sign bit included.
const KeyVal kRow[] = {
    {34, 60},
    {1, 0},
    {0x000000FFu, 0x7F},
    {0x00000100u, 0x80},
    {0x0000FFFFu, -1},
    {0x00010000u, INT32_MAX},
    {0x7FFFFFFFu, INT32_MIN},
    {0xFFFFFFFFu, -2},
    {KEY_PANO_OFFSETY_4, -129},
};
const u32 kRowCount = sizeof(kRow) / sizeof(kRow[0]);

// The same row as it lies on flash, written down by hand: 8 bytes a record,
// key (u32) then value (s32), each little-endian, no header.
const char kGoldenBytes[] =
    "\x22\x00\x00\x00" "\x3C\x00\x00\x00"
    "\x01\x00\x00\x00" "\x00\x00\x00\x00"
    "\xFF\x00\x00\x00" "\x7F\x00\x00\x00"
    "\x00\x01\x00\x00" "\x80\x00\x00\x00"
    "\xFF\xFF\x00\x00" "\xFF\xFF\xFF\xFF"
    "\x00\x00\x01\x00" "\xFF\xFF\xFF\x7F"
    "\xFF\xFF\xFF\x7F" "\x00\x00\x00\x80"
    "\xFF\xFF\xFF\xFF" "\xFE\xFF\xFF\xFF"
    "\xBE\x24\x00\x00" "\x7F\xFF\xFF\xFF";
static_assert(sizeof(kGoldenBytes) - 1 == sizeof(kRow), "one 8-byte record for each record of the row");
const std::string kGolden(kGoldenBytes, sizeof(kGoldenBytes) - 1);

class FileLayout : public ParameterFolderTest {};

TEST_F(FileLayout, ARowIsWrittenAsTheCommittedBytes)
{
    KeyVal row[kRowCount];
    std::copy(kRow, kRow + kRowCount, row);
    ASSERT_EQ(KTS_SUCCESS, keyValToFile(name(kSchemeFile), row, kRowCount));
    EXPECT_EQ(kGolden, root.read(kSchemeFile));
    EXPECT_EQ(static_cast<INT64>(kGolden.size()), getFileLen(kSchemeFile));
}

TEST_F(FileLayout, TheCommittedBytesReadAsTheRow)
{
    root.write(kSchemeFile, kGolden);
    KeyVal row[kRowCount] = {};
    ASSERT_EQ(KTS_SUCCESS, keyValFromFile(name(kSchemeFile), row, kRowCount));
    for (u32 i = 0; i < kRowCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kRow[i].key, row[i].key);
        EXPECT_EQ(kRow[i].value, row[i].value);
    }
}

// A 32-bit build without 64-bit file offsets cannot even open such a file and
// would report a failure; the length must come out whole.
TEST_F(FileLayout, LengthsPastFourGibibytesAreReportedWhole)
{
    const std::string bigFile = std::string(kConfigDir) + "/big.bin";
    const uintmax_t bigLength = (uintmax_t{1} << 32) + 8;
    root.write(bigFile, "");
    std::error_code ec;
    std::filesystem::resize_file(root.path(bigFile), bigLength, ec);  // sparse: no real space
    if (ec)
        GTEST_SKIP() << "this file system cannot hold a sparse file of " << bigLength << " bytes: " << ec.message();
    EXPECT_EQ(static_cast<INT64>(bigLength), getFileLen(bigFile.c_str()));
}

}  // namespace
