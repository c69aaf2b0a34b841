// The text of the status line below the screen, as every host's display
// composes it: the program host's text for the display's width, then the
// note the machine set last (DisplayBackend::set_status).
#ifndef TARVIK_PLATFORM_COMMON_DISPLAY_STATUS_H
#define TARVIK_PLATFORM_COMMON_DISPLAY_STATUS_H

#include <string>

namespace host {

class DisplayStatus {
 public:
  // The program host's text for a width, asked for at every present.
  typedef std::string (*Source)(int width);

  void set_source(Source source) { source_ = source; }
  void set_note(const char* text) { note_ = text ? text : ""; }
  std::string text(int width) const;

 private:
  Source source_ = nullptr;
  std::string note_;
};

}  // namespace host

#endif
