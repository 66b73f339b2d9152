// Start-up of the real program, measured from outside as the operator sees it: from starting
// the process to its main window being mapped on the X display, then the window is closed as a
// user would close it and the process's peak memory (maximum resident set) is read.
//
//   startup_bench <path of larkspan> [runs [arguments for the program...]]
//
// Run it on an X display without a window manager (xvfb-run), in a home of its own.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

const char kTitlePrefix[] = "Vorn Tonnika Larkspan v";

std::string WindowTitle(Display* display, Window window)
{
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success && data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(display, window, &name) && name) {
            title = name;
            XFree(name);
        }
    }
    return title;
}

// The main window among the mapped top-level windows, or 0.
Window FindMainWindow(Display* display)
{
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
            WindowTitle(display, children[i]).rfind(kTitlePrefix, 0) == 0)
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

void CloseWindow(Display* display, Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

struct Run {
    double shownMs = -1;
    long peakKiB = 0;
    bool closedCleanly = false;
};

Run StartOnce(Display* display, char** programArgv)
{
    Run run;
    // Map notifications of every top-level window arrive as SubstructureNotify on the root.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, True);

    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execv(programArgv[0], programArgv);
        _exit(127);
    }
    Window main = 0;
    const auto deadline = start + std::chrono::seconds(30);
    while (!main && Clock::now() < deadline) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && WindowTitle(display, event.xmap.window).rfind(kTitlePrefix, 0) == 0)
                main = event.xmap.window;
        }
        if (!main) {
            // A window mapped before its title was set is found by looking again.
            main = FindMainWindow(display);
            if (!main) {
                pollfd fd{ConnectionNumber(display), POLLIN, 0};
                poll(&fd, 1, 5);
            }
        }
    }
    if (main) {
        run.shownMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        CloseWindow(display, main);
    }

    int status = 0;
    rusage usage{};
    const auto closeDeadline = Clock::now() + std::chrono::seconds(10);
    pid_t done = 0;
    while ((done = wait4(child, &status, WNOHANG, &usage)) == 0 && Clock::now() < closeDeadline)
        usleep(10000);
    if (done == 0) {
        kill(child, SIGKILL);
        wait4(child, &status, 0, &usage);
    }
    run.closedCleanly = done == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peakKiB = usage.ru_maxrss;
    XSelectInput(display, DefaultRootWindow(display), NoEventMask);
    return run;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <path of larkspan> [runs [program arguments...]]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 11;
    // The program's argument vector: its path, then whatever follows the run count.
    std::vector<char*> programArgv{argv[1]};
    for (int i = 3; i < argc; ++i)
        programArgv.push_back(argv[i]);
    programArgv.push_back(nullptr);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display (run under xvfb-run)\n");
        return 2;
    }
    std::vector<double> shown, peak;
    int failures = 0;
    for (int i = 0; i < runs; ++i) {
        const Run run = StartOnce(display, programArgv.data());
        std::printf("run %2d: window shown after %7.1f ms, peak memory %6ld KiB%s\n", i + 1, run.shownMs, run.peakKiB,
                    run.closedCleanly ? "" : " (did not close cleanly)");
        if (run.shownMs < 0 || !run.closedCleanly) {
            ++failures;
            continue;
        }
        shown.push_back(run.shownMs);
        peak.push_back(static_cast<double>(run.peakKiB));
    }
    XCloseDisplay(display);
    if (shown.empty()) {
        std::printf("no run showed the main window\n");
        return 1;
    }
    std::printf("start-up to window shown: median %.1f ms (min %.1f, max %.1f) over %zu runs\n", Median(shown),
                *std::min_element(shown.begin(), shown.end()), *std::max_element(shown.begin(), shown.end()),
                shown.size());
    std::printf("peak memory (max RSS): median %.0f KiB (%.1f MiB)\n", Median(peak), Median(peak) / 1024.0);
    return failures ? 1 : 0;
}
