/*
 * Records the call stack when an AppError is built, and later reads message, kind and stack back
 * from an exception_ptr. The three readers rethrow the stored exception and sort it by catch
 * clause; a null pointer gives an empty text or false.
 */
#include "core/errors.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>

// Skipping two frames normally leaves out current_stack_trace and this constructor.
AppError::AppError(const std::string &message)
    : std::runtime_error(message), trace_(current_stack_trace(2)) {}

std::string current_stack_trace(int skip)
{
    void *frames[64];
    const int count = backtrace(frames, 64);
    // The strings share one malloc'ed block, so a single free releases them all. If it is null,
    // each frame prints as "?".
    std::unique_ptr<char *, decltype(&std::free)> symbols(backtrace_symbols(frames, count), &std::free);
    std::string out;
    for (int i = skip; i < count; ++i) {
        std::string line = symbols ? symbols.get()[i] : "?";
        // Demangle "binary(_ZN...+0x12)" into a readable name where possible.
        const auto open = line.find('(');
        const auto plus = line.find('+', open == std::string::npos ? 0 : open);
        // In "app(_Z3foov+0x12)" open is 3 and plus is 11, so the 7 characters between are
        // demangled to foo(). "app(+0x12)" has no name and stays as it is.
        if (open != std::string::npos && plus != std::string::npos && plus > open + 1) {
            const std::string mangled = line.substr(open + 1, plus - open - 1);
            int status = 0;
            std::unique_ptr<char, decltype(&std::free)> name(
                abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
            if (status == 0 && name)
                line = line.substr(0, open + 1) + name.get() + line.substr(plus);
        }
        out += "  " + line + "\n";
    }
    return out;
}

std::string exception_message(std::exception_ptr error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}

bool is_input_error(std::exception_ptr error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const InputError &) {
        return true;
    } catch (...) {
        return false;
    }
}

std::string exception_stack_trace(std::exception_ptr error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const AppError &e) {
        return e.stack_trace();
    } catch (...) {
        return "  (no stack trace was captured for this failure)\n";
    }
}
