// The real application under a virtual display, with the real engine service: three real files
// given at start, Optimize pressed from the keyboard, the results read back from the stored list.
// Screenshots of the main window, the progress sheet and the result view go to the build folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "AppState.h"
#include "DesktopRun.h"
#include "TestSupport.h"

using namespace sldctest;

namespace {

TEST(DesktopApplication, OptimisesThreeFilesAndShowsTheirResults)
{
    if (!std::getenv("SLDC_CORPUS"))
        GTEST_SKIP() << "SLDC_CORPUS is not set";
    // The script calls these three by name inside the virtual display; checking first turns a
    // missing one into a skip instead of a failed run.
    for (const char* tool : {"/usr/bin/xvfb-run", "/usr/bin/xdotool", "/usr/bin/import"})
        if (!fileExists(tool))
            GTEST_SKIP() << tool << " is missing";
    ScratchDir dir;
    const std::string home = dir.file("home");
    const std::string files = dir.file("files");
    std::string out;
    ASSERT_EQ(prepareDesktopRun(home, files, &out), 0) << out;
    const std::string shots = std::string(SLDC_SCREENSHOT_DIR);
    const std::string script = dir.file("run.sh");
    // The script waits up to 10 seconds (100 times 0.1) for the window and up to 120 (600 times
    // 0.2) for "outputFiles" to appear in the stored settings. If the second wait runs out it goes
    // on, and the checks below fail instead. The Quit button is found by its distance from the
    // lower right corner: in a window of 820 by 600 the click lands at 685, 579, so moving the
    // button breaks this step. An application still running 10 seconds later is killed.
    writeFile(script, R"SH(#!/bin/sh
set -u
app="$1"; files="$2"; shots="$3"; defaults="$XDG_CONFIG_HOME/slimdoc-davodid/defaults.plist"
# The window tests run offscreen; this one needs the virtual display.
QT_QPA_PLATFORM=xcb "$app" "$files/2411-Performance_Up.pptx" "$files/abstract2.jpg" "$files/60329.docx" 2>"$shots/desktop-app.log" &
pid=$!
win=""
for i in $(seq 1 100); do
  win=$(xdotool search --onlyvisible --name "Slimdoc Davodid" 2>/dev/null | head -1)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || { echo "no window"; kill $pid; exit 2; }
sleep 1.5
xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
import -window root "$shots/desktop-main-window.png"
xdotool key --window "$win" Return
sleep 0.4
import -window root "$shots/desktop-progress-sheet.png"
# The job is over once the result view has stored its list.
for i in $(seq 1 600); do
  grep -q "outputFiles" "$defaults" 2>/dev/null && break
  sleep 0.2
done
sleep 1.5
import -window root "$shots/desktop-result-view.png"
# Quit with the result view's Quit button (the virtual display has no window manager to give
# keyboard focus for shortcuts).
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove --window "$win" $((WIDTH - 135)) $((HEIGHT - 21)) click 1
for i in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill $pid 2>/dev/null
wait $pid
echo "exit=$?"
)SH");
    // HOME and the XDG folders all point below the scratch home, so the run neither reads nor
    // changes the settings of the person running the tests, and the script and the check below
    // find defaults.plist under its config folder. With -a, xvfb-run picks a free display number,
    // so runs side by side do not collide.
    const std::string command =
        "cd " + shellQuote(dir.path()) + " && mkdir -p tmp && TMPDIR=" + shellQuote(dir.file("tmp")) +
        " HOME=" + shellQuote(home) + " XDG_CONFIG_HOME=" + shellQuote(home + "/config") +
        " XDG_DATA_HOME=" + shellQuote(home + "/data") + " XDG_CACHE_HOME=" + shellQuote(home + "/cache") +
        " SLDC_ENGINE_SERVICE=" + shellQuote(SLDC_SERVICE_PATH) +
        " /usr/bin/xvfb-run -a -s '-screen 0 1280x900x24' sh " + shellQuote(script) + " " + shellQuote(SLDC_APP_PATH) +
        " " + shellQuote(files) + " " + shellQuote(shots) + " 2>&1";
    ASSERT_EQ(runCommand(command, &out), 0) << out;
    // The script ends with an echo and so returns 0 whatever the application did; the
    // application's own exit code is only in this printed line. A missing window is different: the
    // script then ends with 2 and the ASSERT above stops the test.
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out;
    // The stored result list: three results in input order, with sizes and statuses.
    const std::string check = R"(
import plistlib, sys, os
d = plistlib.load(open(sys.argv[1], 'rb'))
rows = d['outputFiles']
print(len(rows))
for r in rows:
    out = r.get('kOutputFilePathKey', '')
    print(os.path.basename(r['kInputFilePathKey']), r['kOutputFileStatusKey'], r['kInputFileSizeKey'],
          os.path.getsize(out) if out and os.path.exists(out) else -1)
)";
    // Prints the number of rows, then for each row the input's name, its status, its stored size
    // and the size of the output on disk, or -1 where there is no output file.
    writeFile(dir.file("check.py"), check);
    ASSERT_EQ(runCommand("/usr/bin/python3 " + shellQuote(dir.file("check.py")) + " " +
                             shellQuote(home + "/config/slimdoc-davodid/defaults.plist") + " 2>&1",
                         &out),
              0)
        << out;
    // The line break is part of the comparison, so 30 rows would not pass for 3.
    EXPECT_EQ(out.substr(0, 2), "3\n") << out;
    // The presentation is optimised into a smaller copy; the others are results of their own.
    const auto row = out.find("2411-Performance_Up.pptx 256 ");
    // The position is used as an offset into the text for sscanf, so the test must stop here if
    // the row was not found.
    ASSERT_NE(row, std::string::npos) << out;
    unsigned long long inSize = 0, outSize = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + row, "2411-Performance_Up.pptx 256 %llu %llu", &inSize, &outSize), 2) << out;
    EXPECT_GT(outSize, 0u);
    // The copy must save more than 10240 bytes: for an input of 1000000 bytes, 989759 passes and
    // 989760 does not.
    EXPECT_LT(outSize + 10240, inSize);
    // For the other two files only the presence of a row is checked, not its status or sizes.
    EXPECT_NE(out.find("60329.docx"), std::string::npos) << out;
    EXPECT_NE(out.find("abstract2.jpg"), std::string::npos) << out;
    for (const char* shot : {"desktop-main-window.png", "desktop-progress-sheet.png", "desktop-result-view.png"})
        EXPECT_TRUE(fileExists(shots + "/" + shot)) << shot;
}

} // namespace
