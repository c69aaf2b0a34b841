// What the C++ runtime does with an exception that nobody catches. Its own
// handler prints the exception's type by its demangled name, which links a
// demangler of some 37 KB into the program, all of it brought into memory
// with the pages around the code the program runs. The program throws
// none; should the runtime throw one (memory exhausted), it aborts as the
// runtime's handler would after its message.
#include <cstdio>
#include <cstdlib>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
  std::fputs("tarvik: terminated by an unexpected C++ exception\n", stderr);
  std::abort();
}

}  // namespace __gnu_cxx
