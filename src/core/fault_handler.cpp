#include "core/fault_handler.h"

void install_fault_handler() {}
