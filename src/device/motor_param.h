#pragma once
// Plain records that carry groups of controller values between the views and the
// driver. Created empty; a field nobody assigned holds no value. Integers are
// wide enough for every register reading and every input of the views.
#include <cstdint>
#include <optional>

using ParamInt = std::optional<std::int64_t>;
using ParamFlag = std::optional<bool>;

struct MotorParam {
    ParamInt group_id;
    ParamInt motor_enable; // the integer the node sends, normally 0 or 1
    ParamInt motor_position;
    ParamInt solenoid_valve;
    ParamInt subdivision;
    ParamInt max_current;
    ParamInt start_speed;
    ParamInt end_speed;
    ParamInt current_decay;
    ParamInt shake_delay;
    ParamInt ext_stop;
    ParamInt ext_mode;
    ParamInt blockage_threshold;
    ParamInt blockage_threshold_mode;
    // Closed-loop fields: device types other than 0.
    ParamInt blockage_len;
    ParamInt cpr;
    ParamInt power_save_pos; // device types other than 0 and 3
    ParamInt torque_loop;
    ParamInt pre_filter;
    ParamInt post_filter;
    ParamInt kp;
    ParamInt ki;
    ParamInt kd;
    ParamInt enable_open_loop;
};

struct NormalModeParam {
    ParamFlag isabsolute;
    ParamInt direction;
    ParamInt accel_coef;
    ParamInt decel_coef;
    ParamInt max_speed;
    ParamInt target_position;
};

struct PP_PVModeParam {
    ParamInt start_speed;
    ParamInt stop_speed;
    ParamInt accel;
    ParamInt decel;
    ParamInt run_speed;
    ParamInt target_position;
    ParamInt control_word;
};
