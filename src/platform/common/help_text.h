// What the host itself answers on its command line, as every tool on its
// system does: the help and the version. Every other command line is the
// program's, parsed as on DOS.
#ifndef TARVIK_PLATFORM_COMMON_HELP_TEXT_H
#define TARVIK_PLATFORM_COMMON_HELP_TEXT_H

#include <string>

namespace host {

enum class HostAnswer { none, help, version };

// The one argument --help or -h asks for the help, --version for the
// version; any other command line is none (those words among options are
// the program's syntax errors, as before).
HostAnswer host_answer(int argc, char** argv);

// The program's usage text, then the host's part: the environment, the hot
// keys and where the manual is. device is an example of a serial device's
// name on this host; manual says where its manual is.
std::string help_text(const char* device, const char* manual);
std::string version_text();

// --help and --version answered on standard output (device and manual as
// for help_text); false when the command line is the program's.
bool answered(int argc, char** argv, const char* device, const char* manual);

}  // namespace host

#endif
