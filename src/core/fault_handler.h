#pragma once
// On a fatal fault (SIGSEGV, SIGILL, SIGFPE, SIGBUS, SIGABRT) writes the call
// stacks of all threads to standard error, then lets the process die with the
// signal.
void install_fault_handler();
