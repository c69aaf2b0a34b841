/*
 * Joins the source's text and the note, with two spaces between them only when both have something
 * to show.
 */
#include "platform/common/display_status.h"

namespace host {

std::string DisplayStatus::text(int width) const {
  std::string status = source_ ? source_(width) : std::string();
  if (!note_.empty()) status += (status.empty() ? "" : "  ") + note_;
  return status;
}

}  // namespace host
