#pragma once
// What a frame of the trace means, in a few words: the text the log view shows
// beside a trace line ("HH:mm:ss.zzz >>> 01 06 60 07 00 05 F7 C9") when
// decoding is on. Node, function letter (R read, W write one register, M write
// several), register name and values:
//
//   01 W WORK_MODE = 5             write one register (request and echo)
//   01 R MOTOR_POSITION ×2         read request
//   01 R MOTOR_POSITION = -1000    its reply (read as the register map types it)
//   01 M MAX_SPEED = 1000          write of two registers (signed 32-bit)
//   01 M MAX_SPEED ×2              its echo
//   01 R 异常 02: 非法数据地址      exception reply
//
// A read reply does not carry its register: it is named after the request that
// precedes it in the trace, when there is one for the same node and function.
#include "modbus/trace_frame.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <cstdint>

class FrameDecoder {
    Q_DECLARE_TR_FUNCTIONS(FrameDecoder)
public:
    using TraceFrame = ::TraceFrame;

    // The text for a frame; request is the request a reply answers (may be null).
    static QString decode(const TraceFrame &frame, const QByteArray *request = nullptr);
    // The name of a Modbus exception code ("非法数据地址" for 2).
    static QString exception_name(std::uint8_t code);

    // The register's name, or its address in hex when it is off the map.
    static QString register_text(std::uint16_t address);
    // "03 读保持寄存器": the function's number and name.
    static QString function_name(std::uint8_t function);
};
