// Loaded into ardenza-cli with LD_PRELOAD, it plays an adapter that cannot
// reach some speeds, as the kernel's drivers show it: the speed read back
// with TCGETS2 is the one the driver set instead. ADAPTER_SETS lists them,
// "31250=38400,10400=9600"; everything else passes through unchanged.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

unsigned setInstead(unsigned asked)
{
    const char* list = std::getenv("ADAPTER_SETS");
    for (const char* entry = list; entry && *entry;) {
        char* end = nullptr;
        const unsigned long from = std::strtoul(entry, &end, 10);
        if (*end != '=')
            break;
        const unsigned long to = std::strtoul(end + 1, &end, 10);
        if (from == asked)
            return unsigned(to);
        entry = *end == ',' ? end + 1 : end;
    }
    return asked;
}

} // namespace

extern "C" int ioctl(int fd, unsigned long request, ...)
{
    using Ioctl = int (*)(int, unsigned long, void*);
    static const auto real = reinterpret_cast<Ioctl>(dlsym(RTLD_NEXT, "ioctl"));
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    const int result = real(fd, request, argument);
    if (result == 0 && request == TCGETS2) {
        auto* settings = static_cast<termios2*>(argument);
        settings->c_ospeed = setInstead(settings->c_ospeed);
        settings->c_ispeed = setInstead(settings->c_ispeed);
    }
    return result;
}
