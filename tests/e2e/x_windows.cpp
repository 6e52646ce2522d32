// A test helper for the full-stack tests: what the X server shows, seen from outside the program.
//   x_windows list                 one JSON object a line for each top-level window: id, title, mapped,
//                                  geometry and the _NET_WM_STATE atoms it asks for
//   x_windows shot <file.png> [id] the whole screen, or one window, as a PNG
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Prints the root window's titled children as JSON lines, or writes a window's pixels to a PNG.
// The entry point opens one display connection and hands it to the listing or the capture, which
// return the exit status. The listing takes each child's attributes, title and state atoms, and
// passes all text through the JSON quoting so that a title cannot break its line. The capture
// shares nothing with it but the connection.
std::string json_text(const std::string& s) {
  std::string out = "\"";
  // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and fall under the
  // control-character test; they pass through unchanged.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string title_of(Display* d, Window w) {
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  // The length counts 32-bit units, so at most 4096 bytes of title are read. A window without the
  // property leaves data null and falls through to the older WM_NAME.
  if (XGetWindowProperty(d, w, net_name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    std::string t(reinterpret_cast<char*>(data), count);
    XFree(data);
    return t;
  }
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name) {
    std::string t(name);
    XFree(name);
    return t;
  }
  return "";
}

std::vector<std::string> wm_state_of(Display* d, Window w) {
  std::vector<std::string> out;
  Atom state = XInternAtom(d, "_NET_WM_STATE", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    // Xlib hands back format-32 items as an array of long, whatever long's size, which is why the
    // cast to Atom fits.
    auto* atoms = reinterpret_cast<Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      if (char* name = XGetAtomName(d, atoms[i])) {
        out.emplace_back(name);
        XFree(name);
      }
    }
    XFree(data);
  }
  return out;
}

int list(Display* d) {
  Window root = DefaultRootWindow(d), parent, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, root, &root, &parent, &children, &count)) return 1;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, children[i], &a)) continue;
    const std::string title = title_of(d, children[i]);
    if (title.empty()) continue;
    std::string states = "[";
    // The opening bracket alone has size 1, so the comma comes only from the second atom on.
    for (const auto& s : wm_state_of(d, children[i])) states += (states.size() > 1 ? "," : "") + json_text(s);
    states += "]";
    std::printf(
        "{\"id\":%lu,\"title\":%s,\"mapped\":%s,\"x\":%d,\"y\":%d,\"width\":%d,\"height\":%d,"
        "\"depth\":%d,\"state\":%s}\n",
        children[i], json_text(title).c_str(), a.map_state == IsViewable ? "true" : "false", a.x, a.y,
        a.width, a.height, a.depth, states.c_str());
  }
  if (children) XFree(children);
  return 0;
}

int shot(Display* d, const char* file, Window target) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, target, &a)) return 1;
  // The server needs a viewable window that lies wholly on the screen for this read.
  XImage* image = XGetImage(d, target, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!image) return 1;
  std::vector<unsigned char> rgb(static_cast<std::size_t>(a.width) * a.height * 3);
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      unsigned long p = XGetPixel(image, x, y);
      // Rows are packed without padding: at width 100, pixel (5, 2) starts at byte (2 * 100 + 5) *
      // 3 = 615.
      auto* o = &rgb[(static_cast<std::size_t>(y) * a.width + x) * 3];
      // The shifts fit masks with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7:
      // 0x336699 gives 0x33, 0x66, 0x99.
      o[0] = (p & image->red_mask) >> 16;
      o[1] = (p & image->green_mask) >> 8;
      o[2] = p & image->blue_mask;
    }
  }
  XDestroyImage(image);
  png_image out;
  // libpng's simplified API requires a cleared structure with its version set before the write.
  std::memset(&out, 0, sizeof out);
  out.version = PNG_IMAGE_VERSION;
  out.width = a.width;
  out.height = a.height;
  out.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&out, file, 0, rgb.data(), 0, nullptr) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "x_windows: no display\n");
    return 2;
  }
  // Stays 2 for arguments that match neither form; 1 means that the chosen command failed.
  int status = 2;
  if (argc == 2 && std::string(argv[1]) == "list") status = list(d);
  if ((argc == 3 || argc == 4) && std::string(argv[1]) == "shot") {
    status = shot(d, argv[2], argc == 4 ? std::stoul(argv[3]) : DefaultRootWindow(d));
  }
  XCloseDisplay(d);
  return status;
}
