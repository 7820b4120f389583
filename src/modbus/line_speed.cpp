#include "modbus/line_speed.h"

#ifdef __linux__
// termios2 carries the speed as a number (any rate, not only the B-constants);
// <asm/termbits.h> cannot share a file with <termios.h>, hence this file.
#include <asm/termbits.h>
#include <sys/ioctl.h>
#endif

std::optional<long> line_speed(int fd)
{
#ifdef __linux__
    struct termios2 settings {};
    if (::ioctl(fd, TCGETS2, &settings) != 0)
        return std::nullopt;
    return static_cast<long>(settings.c_ospeed);
#else
    (void)fd;
    return std::nullopt;
#endif
}

bool speed_matches(long actual, long wanted)
{
    const long difference = actual > wanted ? actual - wanted : wanted - actual;
    return difference * 50 <= wanted; // at most 2 %
}
