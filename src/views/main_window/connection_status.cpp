/*
 * A status bar label that keeps the last known connection and station counts and rebuilds its
 * whole text from them after each change.
 */
#include "views/main_window/connection_status.h"

#include "modbus/tcp_link.h"

ConnectionStatus::ConnectionStatus(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("connection_status"));
    // Plain text keeps a port name from being read as markup.
    setTextFormat(Qt::PlainText);
    refresh();
}

void ConnectionStatus::set_connection(State state, const QString &port, std::optional<int> baudrate)
{
    state_ = state;
    // An empty port leaves the old port and baud rate standing, so a caller can report a lost
    // connection by its state alone.
    if (!port.isEmpty()) {
        port_ = port;
        baudrate_ = TcpLink::is_tcp_name(port) ? std::nullopt : baudrate;
    }
    refresh();
}

void ConnectionStatus::set_station_count(int online, int offline)
{
    online_ = online;
    offline_ = offline;
    refresh();
}

void ConnectionStatus::refresh()
{
    QStringList parts;
    if (!port_.isEmpty())
        parts << port_;
    if (baudrate_)
        parts << tr("%1 波特").arg(*baudrate_);
    switch (state_) {
    case State::Connected:
        parts << tr("已连接");
        break;
    case State::Disconnected:
        parts << tr("未连接");
        break;
    case State::Lost:
        parts << tr("连接已丢失");
        break;
    }
    // While disconnected, the count appears only if there are stations. With 3 online and 1
    // offline it says 4 stations, 1 of them offline.
    if (state_ != State::Disconnected || online_ + offline_ > 0) {
        QString stations = tr("%n 个站点", nullptr, online_ + offline_);
        if (offline_ > 0)
            stations += u' ' + tr("(%n 个离线)", nullptr, offline_);
        parts << stations;
    }
    const QString text = parts.join(QStringLiteral(" · "));
    setText(text);
    setToolTip(text);
    setStyleSheet(state_ == State::Lost ? QStringLiteral("color: #c62828;") : QString());
}
