// The system's font configuration read beside the first window.
//
// The first text a window measures needs fontconfig's configuration: its
// files and its cache of every installed font (the CJK fonts make it large),
// work the main thread would otherwise do in the middle of building the
// window. So a thread of its own reads it while the main thread loads the
// toolkit's theme and widgets. fontconfig publishes its configuration
// atomically: should the toolkit ask for it meanwhile, each builds one and
// only one is kept; the main thread waits for the thread before its first
// text so that the work is not done twice.
#include "platform/Platform.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include <fontconfig/fontconfig.h>

namespace Tolvane {
namespace Platform {

namespace {

std::mutex g_lock;
std::condition_variable g_finished;
bool g_reading = false;  // the thread is reading the configuration

}  // namespace

void PrepareFontsAside()
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_reading) return;
    g_reading = true;
    try {
        std::thread([] {
            FcInit();
            std::lock_guard<std::mutex> done(g_lock);
            g_reading = false;
            g_finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the toolkit reads the configuration when it needs it.
        g_reading = false;
    }
}

void AwaitFontsAside()
{
    std::unique_lock<std::mutex> lock(g_lock);
    // The thread reads local files only; the main thread would otherwise
    // read them itself.
    g_finished.wait(lock, [] { return !g_reading; });
}

}  // namespace Platform
}  // namespace Tolvane
