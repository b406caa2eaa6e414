/*
 * Finds, measures and closes another process's windows through one Xlib connection, opened on
 * first use and kept. wait_for_window polls a depth-first search of the window tree that matches
 * both title and _NET_WM_PID. The id it returns is what frame_rectangle and request_close take.
 * Without a display, every call returns 0, zeros or nothing.
 */
#include "x11_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <thread>

namespace vexilo::test {
namespace {

Display* display() {
  // The static is set once, so a failed open stays null for every later call.
  static Display* d = XOpenDisplay(nullptr);
  return d;
}

long window_pid(Display* d, Window w) {
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format, &items,
                         &after, &data) == Success &&
      data) {
    // Only one 32-bit CARDINAL counts, which Xlib returns as a long; otherwise -1, which matches
    // no pid.
    if (items == 1 && format == 32) pid = *reinterpret_cast<long*>(data);
    XFree(data);
  }
  return pid;
}

Window find_window(Display* d, Window from, long pid, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(d, from, &name) && name) {
    bool match = title == name;
    XFree(name);
    // A window with the right title from another process is passed over, and the search goes on
    // into its children.
    if (match && window_pid(d, from) == pid) return from;
  }
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, from, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) found = find_window(d, children[i], pid, title);
  if (children) XFree(children);
  return found;
}

}  // namespace

unsigned long wait_for_window(int pid, const std::string& title, std::chrono::milliseconds timeout) {
  Display* d = display();
  if (!d) return 0;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (Window w = find_window(d, DefaultRootWindow(d), pid, title)) return w;
    // The deadline is checked after each search, so even a zero timeout searches once.
    if (std::chrono::steady_clock::now() > deadline) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

std::array<int, 4> frame_rectangle(unsigned long window) {
  Display* d = display();
  if (!d) return {0, 0, 0, 0};
  Window frame = window;
  for (;;) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, frame, &root, &parent, &children, &count)) return {0, 0, 0, 0};
    if (children) XFree(children);
    // The ancestor just below the root is the frame, or the window itself when nothing frames it.
    if (parent == root) break;
    frame = parent;
  }
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, frame, &a)) return {0, 0, 0, 0};
  return {a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
}

void request_close(unsigned long window) {
  Display* d = display();
  if (!d) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, window, False, NoEventMask, &event);
  XFlush(d);
}

}  // namespace vexilo::test
