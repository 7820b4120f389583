#pragma once
// Raw frames heard on the line, written as a pcap file as they come: the
// classic libpcap format (microsecond time stamps) with the user link type
// DLT_USER0 (147), which Wireshark decodes as Modbus RTU once User 0 is mapped
// to its "mbrtu" dissector (Preferences > Protocols > DLT_USER, or
// -o 'uat:user_dlts:"User 0 (DLT=147)","mbrtu","0","","0",""' for tshark).
// Each record is one frame, CRC included. Qt Core only.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <chrono>

class PcapWriter {
public:
    static constexpr quint32 link_type_user0 = 147;

    // Opens (replaces) the file and writes the file header. Check ok().
    explicit PcapWriter(const QString &path);
    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    // One frame at its time. False (and error() says why) once a write failed.
    bool write(const QByteArray &frame, std::chrono::system_clock::time_point time);
    // Hands what was written to the system (called after each batch).
    bool flush();
    void close();

    // The file header and a record, for tests and other writers.
    static QByteArray file_header();
    static QByteArray record(const QByteArray &frame, std::chrono::system_clock::time_point time);

private:
    QFile file_;
    QString error_;
};
