/*
 * Gives each window request its fixed text; the switch has no default label, so a value outside
 * the enumeration falls past it and comes back as "unknown".
 */
#include "framework/window.h"

namespace fw {

std::string_view window_request_name(WindowRequest request) {
  switch (request) {
    case WindowRequest::show:
      return "show";
    case WindowRequest::hide:
      return "hide";
    case WindowRequest::maximize:
      return "maximize";
    case WindowRequest::unmaximize:
      return "unmaximize";
    case WindowRequest::minimize:
      return "minimize";
    case WindowRequest::center:
      return "center";
    case WindowRequest::set_focus:
      return "set_focus";
    case WindowRequest::close:
      return "close";
  }
  return "unknown";
}

}  // namespace fw
