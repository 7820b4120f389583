#pragma once
// The status bar's account of the connection: the port, its baud rate,
// whether it is connected, disconnected or lost, and how many stations the
// list holds (and how many of them are offline).
#include <QLabel>

#include <optional>

class ConnectionStatus : public QLabel {
    Q_OBJECT
public:
    enum class State { Disconnected, Connected, Lost };

    explicit ConnectionStatus(QWidget *parent = nullptr);

    // The port and baud rate are kept until the next call; a remote bus
    // (tcp://) shows no baud rate.
    void set_connection(State state, const QString &port = {}, std::optional<int> baudrate = std::nullopt);
    void set_station_count(int online, int offline);
    State state() const { return state_; }

private:
    void refresh();

    State state_ = State::Disconnected;
    QString port_;
    std::optional<int> baudrate_;
    int online_ = 0;
    int offline_ = 0;
};
