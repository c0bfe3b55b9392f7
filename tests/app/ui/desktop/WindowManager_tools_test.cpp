// The real application under a virtual 1280 x 800 display with a window manager (openbox), at a
// scale of 1.5, as a user with a high-density screen meets it: the main window lies inside the
// screen, Ctrl+, brings Preferences up as the active window, and a run of three real files
// leaves standard error nearly empty.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "AppState.h"
#include "DesktopRun.h"
#include "TestSupport.h"

using namespace sldctest;

namespace {

std::string valueAfter(const std::string& text, const std::string& key)
{
    const auto at = text.find(key);
    if (at == std::string::npos)
        return {};
    const auto end = text.find('\n', at);
    return text.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
}

// The first of the outside tools these tests drive that is missing, or null.
const char* missingTool()
{
    for (const char* tool :
         {"/usr/bin/xvfb-run", "/usr/bin/xdotool", "/usr/bin/openbox", "/usr/bin/xwininfo", "/usr/bin/xprop"})
        if (!fileExists(tool))
            return tool;
    return nullptr;
}

// Shell functions of the scripts: wait_for_window PID (sets win, or ends the script), and
// measure, which prints the contents' place and size and the frame's extents on one line.
const char* const kWindowShell = R"SH(
wait_for_window() {
  win=""
  for i in $(seq 1 100); do
    win=$(xdotool search --onlyvisible --name "^Slimdoc Davodid" 2>/dev/null | head -1)
    [ -n "$win" ] && return
    sleep 0.1
  done
  echo "no window"; kill "$1" $wm; exit 2
}
measure() {
  echo "$(xwininfo -id "$win" | sed -n 's/^ *Absolute upper-left X: *\(.*\)/x=\1/p; s/^ *Absolute upper-left Y: *\(.*\)/y=\1/p; s/^ *Width: *\(.*\)/w=\1/p; s/^ *Height: *\(.*\)/h=\1/p' | tr '\n' ' ')frame=$(xprop -id "$win" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')"
}
)SH";

// Runs the script on a virtual 1280 x 800 display with the home's folders and the built service:
// sh SCRIPT APP ARGUMENTS... (arguments already quoted). The shell's exit code, its words in *out.
int runOnVirtualDesktop(const ScratchDir& dir, const std::string& home, const std::string& script,
                        const std::string& arguments, std::string* out)
{
    return runCommand(
        "cd " + shellQuote(dir.path()) + " && HOME=" + shellQuote(home) +
            " XDG_CONFIG_HOME=" + shellQuote(home + "/config") + " XDG_DATA_HOME=" + shellQuote(home + "/data") +
            " XDG_CACHE_HOME=" + shellQuote(home + "/cache") + " XDG_RUNTIME_DIR=" + shellQuote(dir.path()) +
            " SLDC_ENGINE_SERVICE=" + shellQuote(SLDC_SERVICE_PATH) +
            " /usr/bin/xvfb-run -a -s '-screen 0 1280x800x24' sh " + shellQuote(script) + " " +
            shellQuote(SLDC_APP_PATH) + " " + arguments + " 2>&1",
        out);
}

// The whole frame of a line of measure, title bar and borders included, lies on the screen.
void expectFrameOnScreen(const std::string& line, const std::string& context)
{
    const int x = std::atoi(valueAfter(line, "x=").c_str()), y = std::atoi(valueAfter(line, "y=").c_str());
    const int w = std::atoi(valueAfter(line, "w=").c_str()), h = std::atoi(valueAfter(line, "h=").c_str());
    int left = 0, right = 0, top = 0, bottom = 0;
    std::istringstream(valueAfter(line, "frame=")) >> left >> right >> top >> bottom;
    ASSERT_GT(w, 0) << context;
    EXPECT_GE(x - left, 0) << context;
    EXPECT_GE(y - top, 0) << context;
    EXPECT_LE(x + w + right, 1280) << context;
    EXPECT_LE(y + h + bottom, 800) << context;
}

TEST(DesktopWithWindowManager, ScaledWindowFitsPreferencesComeToTheFrontAndStandardErrorStaysQuiet)
{
    if (!std::getenv("SLDC_CORPUS"))
        GTEST_SKIP() << "SLDC_CORPUS is not set";
    if (const char* tool = missingTool())
        GTEST_SKIP() << tool << " is missing";
    ScratchDir dir;
    const std::string home = dir.file("home");
    const std::string files = dir.file("files");
    std::string out;
    ASSERT_EQ(prepareDesktopRun(home, files, &out), 0) << out;
    const std::string script = dir.file("run.sh");
    writeFile(script, std::string("#!/bin/sh\nset -u\n") + kWindowShell + R"SH(
app="$1"; files="$2"; log="$3"; defaults="$XDG_CONFIG_HOME/slimdoc-davodid/defaults.plist"
openbox >/dev/null 2>&1 &
wm=$!
sleep 1
QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=1.5 "$app" "$files/2411-Performance_Up.pptx" "$files/abstract2.jpg" \
  "$files/60329.docx" 2>"$log" &
pid=$!
wait_for_window $pid
sleep 1.5
echo "placed: $(measure)"
xdotool windowactivate --sync "$win"
xdotool key --clearmodifiers ctrl+comma
sleep 1.5
echo "active=$(xdotool getactivewindow getwindowname)"
xdotool key --clearmodifiers Escape
sleep 0.5
xdotool windowactivate --sync "$win"
xdotool key --clearmodifiers Return
for i in $(seq 1 600); do
  grep -q "outputFiles" "$defaults" 2>/dev/null && break
  sleep 0.2
done
sleep 1
xdotool windowactivate --sync "$win"
xdotool key --clearmodifiers ctrl+q
for i in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill $pid 2>/dev/null
wait $pid
echo "exit=$?"
kill $wm 2>/dev/null
)SH");
    const std::string log = dir.file("stderr.log");
    ASSERT_EQ(runOnVirtualDesktop(dir, home, script, shellQuote(files) + " " + shellQuote(log), &out), 0) << out;
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out;

    expectFrameOnScreen(valueAfter(out, "placed: "), out);

    EXPECT_EQ(valueAfter(out, "active=").rfind("Preferences", 0), 0u) << out;

    // The job ran, and standard error holds no more than a few lines.
    const std::string defaults = readFile(home + "/config/slimdoc-davodid/defaults.plist");
    EXPECT_NE(defaults.find("outputFiles"), std::string::npos);
    const std::string errors = readFile(log);
    size_t lines = 0;
    for (char c : errors)
        lines += c == '\n';
    EXPECT_LE(lines, 3u) << errors;
}

// The window manager puts the frame, not the contents, where the window asked to be (openbox told
// so for every window): the application moves the window until the whole frame is on the screen.
// That start at 1.5 saves the size it asked for, so the next start at scale 1 opens it whole.
TEST(DesktopWithWindowManager, AFramePlacedByTheWindowManagerIsBroughtOnTheScreenAndItsSizeKept)
{
    if (const char* tool = missingTool())
        GTEST_SKIP() << tool << " is missing";
    ScratchDir dir;
    const std::string home = dir.file("home");
    ASSERT_EQ(runCommand("mkdir -p " + shellQuote(home + "/config")), 0);
    writeFile(dir.file("openbox.xml"), R"XML(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <applications>
    <application class="*"><position force="yes"><x>24</x><y>48</y></position></application>
  </applications>
</openbox_config>
)XML");
    const std::string script = dir.file("run.sh");
    writeFile(script, std::string("#!/bin/sh\nset -u\n") + kWindowShell + R"SH(
app="$1"; config="$2"
openbox --config-file "$config" >/dev/null 2>&1 &
wm=$!
sleep 1
for scale in 1.5 1; do
  QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale "$app" 2>/dev/null &
  pid=$!
  wait_for_window $pid
  sleep 2
  echo "scale=$scale $(measure)"
  xdotool windowactivate --sync "$win" key --clearmodifiers ctrl+q
  for i in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  kill $pid 2>/dev/null
  wait $pid
done
kill $wm 2>/dev/null
)SH");
    std::string out;
    ASSERT_EQ(runOnVirtualDesktop(dir, home, script, shellQuote(dir.file("openbox.xml")), &out), 0) << out;
    for (const char* scale : {"scale=1.5 ", "scale=1 "}) {
        const std::string line = valueAfter(out, scale);
        ASSERT_FALSE(line.empty()) << out;
        expectFrameOnScreen(line, scale + out);
    }
    const std::string unscaled = valueAfter(out, "scale=1 ");
    EXPECT_EQ(std::atoi(valueAfter(unscaled, "w=").c_str()), 820) << out;
    EXPECT_EQ(std::atoi(valueAfter(unscaled, "h=").c_str()), 600) << out;
}

} // namespace
