#pragma once
// Offline programming view: the program editor, command set files and the
// transfer of a program to and from the controller.
#include "model/offline_config.h"

#include <QWidget>

#include <atomic>

class MainWindowApp;
class RequestService;

class OfflineProgramWindow : public QWidget {
    Q_OBJECT
public:
    // Loads the offline command catalogue; a missing or defective catalogue
    // throws, which stops start-up.
    OfflineProgramWindow(RequestService *request_service, MainWindowApp *main_window, QWidget *parent = nullptr);

    std::atomic<int> node_id{-1};
    OfflineConfig offline_config;

private:
    RequestService *request_service_;
    MainWindowApp *main_window_;
};
