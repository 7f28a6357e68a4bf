#ifndef SENSORCONTROLLER_IA_IOCTRL_H
#define SENSORCONTROLLER_IA_IOCTRL_H

/// \file
/// The image-signal-processor library's one entry and the records it speaks.
/// All fields are 32-bit words in the processor's (little-endian) order.
/// The header stands alone: the processor library (or its stand-in) builds
/// against it without the platform's or the controller's headers. Its
/// uint32_t and int32_t are the platform's u32 and s32.

#include <stdint.h>

/// The processor's commands that the system names (a key is a command too).
enum ia_cmd_e : int {
    IA_CMD_DN_STATE = 153,  ///< day/night state, read with IA_CMD_OPT_GET: 0 = day
    IA_CMD_UI_MIRROR = 2384,
    IA_CMD_CAMERA_VERSION = 2496,
    IA_CMD_PTZ_RUN_STATE = 1632,
    IA_CMD_AF_STATISTIC = 1648,
    IA_CMD_SENSOR_CHECK = 2816,
    IA_CMD_DYNAMIC_PARAMS_CMDS_GET = 4112,
    IA_CMD_UI_SHUTTER_RESET = 8231
};

/// What a call does with its command.
enum ia_cmd_opt_e {
    IA_CMD_OPT_SET = 0,
    IA_CMD_OPT_GET = 1,
    IA_CMD_OPT_GET_PARAM_RNAGE = 2,
    IA_CMD_OPT_CORRECT_PARAM = 3,
    IA_CMD_OPT_GET_EXEC_STATUS = 4
};

enum { IA_DNA_CMD_MAX = 16, IA_DNA_ITEM_MAX = 64 };

/// IA_CMD_CAMERA_VERSION answers a text in a buffer of this many bytes
/// (terminated only when shorter).
enum { IA_CAMERA_VERSION_SIZE = 50 };

/// Commands whose ranges the processor decides at run time (command 4112).
struct dnaCmdList {
    uint32_t cmd_cnt;                   ///< entries of cmd_list
    uint32_t cmd_list[IA_DNA_CMD_MAX];  ///< the commands
};

/// Kinds of range (ia_dynamic_params_attr_st::type). The system reads value
/// lists only: item[0..items_cnt) are the allowed values. A min/max range
/// allows every value from item[0] to item[1] (items_cnt 2); a processor may
/// answer it for settings that have no short list, such as a 0..100 slider.
enum ia_dynamic_params_type_e { IA_DNA_TYPE_VALUE_LIST = 0, IA_DNA_TYPE_MIN_MAX = 1 };

/// One command's range (option 2).
struct ia_dynamic_params_attr_st {
    uint32_t type;                  ///< ia_dynamic_params_type_e
    int32_t default_val;            ///< the command's default
    uint32_t reserved[2];           ///< unused
    uint32_t items_cnt;             ///< entries of item
    int32_t item[IA_DNA_ITEM_MAX];  ///< the allowed values, or the two bounds
};

/// Day/night switching thresholds (commands 145, 146, 154).
struct dn_thr_st {
    uint32_t d2n_thr;         ///< day to night threshold (KEY_DTN_THR)
    uint32_t n2d_thr;         ///< night to day threshold (KEY_NTD_THR)
    uint32_t dn_sensitivity;  ///< switching sensitivity (KEY_DN_SENSITIVITY)
};

/// Day/night switching times (commands 149 to 152).
struct dn_time_st {
    uint32_t d2n_hour;  ///< day to night, hour (KEY_DTN_H)
    uint32_t d2n_min;   ///< day to night, minute (KEY_DTN_M)
    uint32_t n2d_hour;  ///< night to day, hour (KEY_NTD_H)
    uint32_t n2d_min;   ///< night to day, minute (KEY_NTD_M)
};

/// IA_CMD_SENSOR_CHECK: the three numbers of the request, then the answer.
struct ia_sensor_check_st {
    int32_t param[3];  ///< register, operation, value
    int32_t result;    ///< the processor's answer
};

static_assert(sizeof(dnaCmdList) == 68, "dnaCmdList is 68 bytes");
static_assert(sizeof(ia_dynamic_params_attr_st) == 276, "ia_dynamic_params_attr_st is 276 bytes");
static_assert(sizeof(dn_thr_st) == 12, "dn_thr_st is 12 bytes");
static_assert(sizeof(dn_time_st) == 16, "dn_time_st is 16 bytes");
static_assert(sizeof(ia_sensor_check_st) == 16, "the sensor check record is 16 bytes");

/// The processor library's one entry: one command on one processor channel
/// (from 0), with the option saying what to do and value pointing at the
/// word or record the command carries.
/// \return 0 when the processor did it; otherwise its refusal.
extern "C" int ia_ioctrl_v2(int channel, ia_cmd_e cmd, int option, void* value);

#endif
