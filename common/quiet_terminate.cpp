// Linked into the shipped programs only. libstdc++'s default terminate handler
// writes the uncaught exception's demangled type to stderr, which a GUI program
// does not have, and then aborts; this one aborts at once. Defining it keeps the
// demangler (about 45 KB) out of the program.
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {
void __verbose_terminate_handler() {
    std::abort();
}
}  // namespace __gnu_cxx
