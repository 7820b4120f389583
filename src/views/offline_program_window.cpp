/*
 * Hands the parent to QWidget and keeps the two pointers the other methods need.
 */
#include "views/offline_program_window.h"

OfflineProgramWindow::OfflineProgramWindow(RequestService *request_service, MainWindowApp *main_window,
                                           QWidget *parent)
    : QWidget(parent), request_service_(request_service), main_window_(main_window)
{
}
