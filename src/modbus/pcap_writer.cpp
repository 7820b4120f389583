/*
 * Writes a pcap file: the header on opening, then one record for each frame. The first failure is
 * kept in error_, which is not cleared again, so later writes are refused and the caller can check
 * ok() after a batch.
 */
#include "modbus/pcap_writer.h"

#include <QtEndian>

namespace {
// Fixed byte order on every host, matching the magic number in the header.
void put32(QByteArray &b, quint32 v)
{
    char raw[4];
    qToLittleEndian(v, raw);
    b.append(raw, 4);
}
void put16(QByteArray &b, quint16 v)
{
    char raw[2];
    qToLittleEndian(v, raw);
    b.append(raw, 2);
}
} // namespace

QByteArray PcapWriter::file_header()
{
    QByteArray h;
    put32(h, 0xa1b2c3d4); // microsecond time stamps, little-endian here
    put16(h, 2);
    put16(h, 4);
    put32(h, 0);     // time zone: UTC
    put32(h, 0);     // accuracy
    put32(h, 65535); // snapshot length
    put32(h, link_type_user0);
    return h;
}

QByteArray PcapWriter::record(const QByteArray &frame, std::chrono::system_clock::time_point time)
{
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
    QByteArray r;
    r.reserve(16 + frame.size());
    // 1.5 s after the epoch is stored as 1 and 500000.
    put32(r, static_cast<quint32>(us / 1000000));
    put32(r, static_cast<quint32>(us % 1000000));
    // Captured and original length are equal because frames are stored whole.
    put32(r, static_cast<quint32>(frame.size()));
    put32(r, static_cast<quint32>(frame.size()));
    r.append(frame);
    return r;
}

PcapWriter::PcapWriter(const QString &path) : file_(path)
{
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error_ = file_.errorString();
        return;
    }
    const QByteArray h = file_header();
    if (file_.write(h) != h.size())
        error_ = file_.errorString();
}

bool PcapWriter::write(const QByteArray &frame, std::chrono::system_clock::time_point time)
{
    if (!ok())
        return false;
    const QByteArray r = record(frame, time);
    if (file_.write(r) != r.size()) {
        error_ = file_.errorString();
        return false;
    }
    return true;
}

bool PcapWriter::flush()
{
    if (ok() && !file_.flush())
        error_ = file_.errorString();
    return ok();
}

void PcapWriter::close()
{
    if (file_.isOpen()) {
        // QFile::close ignores flush errors, so flushing first lets a failure reach error_.
        flush();
        file_.close();
    }
}
