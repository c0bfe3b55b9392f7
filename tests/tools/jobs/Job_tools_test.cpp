// Whole jobs through the job tool and the real engine service: five files, each save mode,
// a cancel during the third file and a service killed during the third file.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "PresentationFixtures.h"
#include "PictureFixtures.h"
#include "ScratchHome.h"
#include "TestSupport.h"

using namespace sldctest;

namespace {

::testing::Environment* const kScratchHome = ::testing::AddGlobalTestEnvironment(new ScratchHomeEnvironment);

std::string sha256(const std::string& path)
{
    // A missing file gives an empty string, which no real digest equals. Comparisons with a stored
    // sum therefore fail for a lost file, and callers can test for empty to see that it is gone.
    if (!fileExists(path))
        return "";
    return QCryptographicHash::hash(QByteArray::fromStdString(readFile(path)), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

std::vector<std::string> split(const std::string& text, char by)
{
    // A separator at the very end adds no empty field, and empty text gives no fields: "a\nb\n"
    // becomes two entries. Empty fields in the middle are kept, so column positions in a
    // tab-separated line stay right.
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(text);
    while (std::getline(in, field, by))
        out.push_back(field);
    return out;
}

// One result line of the tool: the status is its first tab-separated field, the input and
// destination its fourth and fifth. A destination of "-" means nothing was placed.
struct JobLine {
    int64_t status = -1;
    std::string input, destination;
};

// What one run left behind. The exit status stays -1 if the pipe could not be made or a signal
// ended the tool. The totals keep the word "total" at index 0, so the numbers start at index 1,
// and they are empty if no such line was written.
struct JobRun {
    int exitStatus = -1;
    std::string output, errors;
    std::vector<JobLine> lines;
    std::vector<std::string> totals;
};

// Runs the tool with the arguments (no shell); watch sees each line of standard error as it
// comes, with the tool's process id.
JobRun runJob(const ScratchDir& dir, const std::vector<std::string>& arguments,
              const std::function<void(const std::string&, pid_t)>& watch = nullptr)
{
    JobRun run;
    // The name is the same for every run in a scratch folder, so a watch callback can open the
    // file while the job is still running.
    const std::string outPath = dir.file("job-stdout.txt");
    // Only standard error goes through a pipe. Standard output goes to a file, so the tool cannot
    // block on a full output pipe that nobody is reading.
    int errPipe[2];
    if (::pipe(errPipe) != 0)
        return run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Each job has a temporary folder of its own: what a start removes there is the test's.
        ::mkdir(dir.file("tmp").c_str(), 0700);
        ::setenv("TMPDIR", dir.file("tmp").c_str(), 1);
        // Truncating matters because several tests run more than one job in the same scratch
        // folder, and lines of an earlier job would otherwise be parsed as results of this one.
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(errPipe[1], 2);
        ::close(errPipe[0]);
        // The pointers refer to the strings in the arguments, which outlive the call to execv. The
        // list must end with a null pointer, or execv would read past it.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(SLDC_JOB_TOOL_PATH));
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(SLDC_JOB_TOOL_PATH, argv.data());
        ::_exit(127);
    }
    ::close(errPipe[1]);
    std::string pending;
    char buffer[4096];
    // A read gives 0 only when no process holds the writing end any more. That is why the parent
    // closes its own copy first; with it open, this loop would never end.
    for (ssize_t n; (n = ::read(errPipe[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            // A signal that interrupts the read is no end of data, so reading goes on.
            if (errno == EINTR)
                continue;
            break;
        }
        pending.append(buffer, size_t(n));
        // A read may stop inside a line or bring several. After "file 3 o" nothing is reported;
        // when "f 5\nfile 4" follows, the callback gets "file 3 of 5" and "file 4" waits for its
        // line break. A last line without a break is dropped.
        for (size_t at; (at = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, at);
            pending.erase(0, at + 1);
            run.errors += line + "\n";
            // The child has not been waited for yet, so its process id cannot have passed to
            // another process and the callback may send it signals. Reading pauses until the
            // callback returns.
            if (watch)
                watch(line, pid);
        }
    }
    ::close(errPipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // An exit status of 127 comes from the child when execv failed; -1 means the tool was killed.
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = fileExists(outPath) ? readFile(outPath) : std::string();
    for (const std::string& line : split(run.output, '\n')) {
        std::vector<std::string> f = split(line, '\t');
        // The total line is picked out first because its five fields would also pass the test for
        // a result line. Lines with fewer than five fields are left out.
        if (!f.empty() && f[0] == "total")
            run.totals = f;
        else if (f.size() >= 5)
            run.lines.push_back({std::atoll(f[0].c_str()), f[3], f[4]});
    }
    return run;
}

// The engine service processes started by the process.
std::vector<pid_t> serviceChildren(pid_t parent)
{
    std::vector<pid_t> out;
    DIR* proc = ::opendir("/proc");
    while (struct dirent* e = proc ? ::readdir(proc) : nullptr) {
        // Names in /proc that are not numbers, such as "self", convert to 0 and are skipped.
        const pid_t pid = std::atoi(e->d_name);
        if (pid <= 0)
            continue;
        // A process can end between the listing and this read. Its text is then empty, no bracket
        // is found and the entry is passed over.
        const std::string stat = fileExists("/proc/" + std::string(e->d_name) + "/stat")
                                     ? readFile("/proc/" + std::string(e->d_name) + "/stat")
                                     : std::string();
        // The process name stands in brackets and may itself hold spaces or brackets, so the last
        // closing one marks its end. In "12 (a) b) S 7" the text two characters further starts
        // with the state S, followed by the parent's id 7.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 2));
        char state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        // Linux cuts the name here to 15 characters, so the full name of a longer program would
        // not be found. The pattern is a beginning with no closing bracket.
        if (ppid == parent && stat.find("(sldc-engine-se") != std::string::npos)
            out.push_back(pid);
    }
    if (proc)
        ::closedir(proc);
    return out;
}

// The five files: three that shrink and two that fail in different ways.
struct FiveFiles {
    // The order is the order of the job: index 2, the deck, is what the tool reports as "file 3 of
    // 5", and the expected statuses use the same positions.
    std::vector<std::string> paths;
    // Digests and sizes are taken before any job runs and are keyed by full path, so tests can
    // tell later whether an original changed.
    std::map<std::string, std::string> sums;
    std::map<std::string, int64_t> sizes;

    FiveFiles() = default;
    // A wider picture makes the deck take longer. The tests that interrupt the third file pass
    // 4000, which gives a picture of 4000 by 3000, so that the signal arrives while the deck is
    // still being worked on. The default gives 1600 by 1200.
    FiveFiles(const ScratchDir& dir, int deckPictureWidth = 1600)
    {
        QDir().mkpath(QString::fromStdString(dir.file("in")));
        const std::string photo = dir.file("in/photo.jpg"), picture = dir.file("in/picture.png"),
                          deck = dir.file("in/deck.pptx"), broken = dir.file("in/broken.pptx"),
                          tiny = dir.file("in/tiny.jpg");
        // The source picture lies outside the "in" folder, which must hold exactly the five files
        // because tests count its entries.
        writeFile(dir.file("photo.png"), photoPNG(1200, 900, 3));
        EXPECT_EQ(
            runCommand("/usr/bin/convert " + shellQuote(dir.file("photo.png")) + " -quality 100 " + shellQuote(photo)),
            0);
        // The fixed seed makes the random pattern repeatable.
        EXPECT_EQ(runCommand("/usr/bin/convert -seed 4 -size 400x300 plasma:fractal " + shellQuote(picture)), 0);
        // The relation name must match the one given to the package below, since it is what ties
        // the picture on the slide to image1.png.
        const std::string slide = slidePart(picShape(2, "rIdP", 1, 1, 2, 1.5));
        buildZip(deck, presentationPackage(
                           {{slide, rel("rIdP", "image", "../media/image1.png")}},
                           {{"ppt/media/image1.png", photoPNG(deckPictureWidth, deckPictureWidth * 3 / 4, 5)}}));
        std::string noise;
        // A fixed start value gives the same noise in every run. The unsigned 32-bit product wraps
        // around by rule, and the top byte of each value is used. The result has the name of a
        // presentation but is no readable package.
        uint32_t x = 12345;
        for (int i = 0; i < 5000; ++i)
            noise.push_back(char((x = x * 1103515245 + 12345) >> 24));
        writeFile(broken, noise);
        EXPECT_EQ(runCommand("/usr/bin/convert -size 16x16 xc:red -quality 30 " + shellQuote(tiny)), 0);
        paths = {photo, picture, deck, broken, tiny};
        for (const std::string& p : paths) {
            sums[p] = sha256(p);
            sizes[p] = QFileInfo(QString::fromStdString(p)).size();
        }
    }
};

// The files of a folder, by name, and their digests.
std::map<std::string, std::string> folderSums(const std::string& folder)
{
    // Names starting with a dot are left out, which drops "." and ".." and also hidden work files;
    // a test that cares about those has to read the folder itself. A folder that cannot be opened
    // gives an empty map.
    std::map<std::string, std::string> out;
    DIR* d = ::opendir(folder.c_str());
    while (struct dirent* e = d ? ::readdir(d) : nullptr)
        if (e->d_name[0] != '.')
            out[e->d_name] = sha256(folder + "/" + e->d_name);
    if (d)
        ::closedir(d);
    return out;
}

bool holdsDigest(const std::map<std::string, std::string>& files, const std::string& digest,
                 const std::string& except = "")
{
    // The excepted name keeps a file from counting as its own backup: a search for the old photo
    // must find it under some name other than photo.jpg.
    for (const auto& [name, sum] : files)
        if (sum == digest && name != except)
            return true;
    return false;
}

// Positions follow the paths of the five files: the photo, picture and deck give 256, the broken
// deck 519 and the tiny picture 516.
const std::vector<int64_t> kFiveStatuses = {256, 256, 256, 519, 516};

std::vector<int64_t> statusesOf(const JobRun& run)
{
    // Comparing the whole list checks number and order too: a file without a result line makes the
    // list shorter.
    std::vector<int64_t> out;
    for (const JobLine& l : run.lines)
        out.push_back(l.status);
    return out;
}

struct ModeRow {
    const char* name;
    int mode;
};

// GoogleTest finds this function through the namespace of the type, so both must stay in the same
// one. Without it, failure messages would show the row as raw bytes.
void PrintTo(const ModeRow& row, std::ostream* os)
{
    *os << row.name;
}

class JobInSaveMode : public ::testing::TestWithParam<ModeRow> { };

} // namespace

TEST_P(JobInSaveMode, GivesEachFileItsStatusAndNeverLosesAnOriginal)
{
    // The mode alone decides the arguments and what is expected of each placed file; the statuses,
    // the totals and the fate of the failed files are the same in every mode.
    const int mode = GetParam().mode;
    ScratchDir dir;
    FiveFiles files(dir);
    const std::string custom = dir.file("out");
    // The folder is made in every mode, also where the job is not told about it, so that the final
    // count can show nothing was written there by mistake.
    QDir().mkpath(QString::fromStdString(custom));
    std::vector<std::string> args = {"--mode", std::to_string(mode)};
    if (mode == 1 || mode == 3)
        args.insert(args.end(), {"--folder", custom});
    // Without this option the tool refuses mode 4 with exit status 75, as the test of wrong use
    // shows.
    if (mode == 4)
        args.push_back("--replace-originals");
    args.insert(args.end(), files.paths.begin(), files.paths.end());

    JobRun run = runJob(dir, args);
    ASSERT_EQ(statusesOf(run), kFiveStatuses) << run.output << run.errors;
    // A job that ran to its end but had failed files exits with 1. The totals agree: five files,
    // two of them failed.
    EXPECT_EQ(run.exitStatus, 1);
    ASSERT_EQ(run.totals.size(), 5u);
    EXPECT_EQ(run.totals[1], "5");
    EXPECT_EQ(run.totals[2], "2");

    // Both listings are taken after the job, so a digest from before the job found here means that
    // the old content still exists under some visible name.
    const auto in = folderSums(dir.file("in"));
    const auto out = folderSums(custom);
    for (size_t i = 0; i < run.lines.size(); ++i) {
        const JobLine& line = run.lines[i];
        const std::string& original = files.paths[i];
        const std::string name = QFileInfo(QString::fromStdString(original)).fileName().toStdString();
        EXPECT_EQ(line.input, original);
        if (line.status != 256) {
            // Failed files stay as they were, and nothing else is written for them.
            EXPECT_EQ(line.destination, "-");
            EXPECT_EQ(sha256(original), files.sums[original]) << name;
            continue;
        }
        const std::string placed = line.destination;
        EXPECT_NE(sha256(placed), files.sums[original]) << name;
        EXPECT_LT(QFileInfo(QString::fromStdString(placed)).size(), files.sizes[original]) << name;
        switch (mode) {
        case 0: // replaced, backup beside it
            EXPECT_EQ(placed, original);
            // The name of the replaced file is excluded, so a match has to be a second file that
            // holds the old content.
            EXPECT_TRUE(holdsDigest(in, files.sums[original], name)) << name;
            break;
        case 1: // replaced, backup in the custom folder
            EXPECT_EQ(placed, original);
            EXPECT_TRUE(holdsDigest(out, files.sums[original])) << name;
            break;
        case 2: // a copy beside the original
            EXPECT_EQ(sha256(original), files.sums[original]) << name;
            EXPECT_EQ(QFileInfo(QString::fromStdString(placed)).path().toStdString(), dir.file("in"));
            break;
        case 3: // a copy in the custom folder
            EXPECT_EQ(sha256(original), files.sums[original]) << name;
            EXPECT_EQ(QFileInfo(QString::fromStdString(placed)).path().toStdString(), custom);
            break;
        case 4: // replaced for good
            EXPECT_EQ(placed, original);
            EXPECT_FALSE(holdsDigest(in, files.sums[original])) << name;
            break;
        }
    }
    // No work files are left beside the results.
    for (const std::string& folder : {dir.file("in"), custom}) {
        // The folder is read directly because the digest listing skips names starting with a dot,
        // which are the very names looked for here.
        DIR* d = ::opendir(folder.c_str());
        while (struct dirent* e = d ? ::readdir(d) : nullptr)
            EXPECT_NE(std::strncmp(e->d_name, ".sldc", 5), 0) << folder << "/" << e->d_name << " left behind";
        if (d)
            ::closedir(d);
    }
    // The three files that shrink each add one backup or copy to the five: mode 1 gives 5 + 3 and
    // mode 2 gives 8 + 0. Mode 4 adds none, so 5 remain.
    EXPECT_EQ(in.size() + out.size(), mode == 4 ? 5u : 8u);
}

// The names become part of the test names, where GoogleTest accepts no spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Modes, JobInSaveMode,
                         ::testing::Values(ModeRow{"backupBeside", 0}, ModeRow{"backupInFolder", 1},
                                           ModeRow{"copyBeside", 2}, ModeRow{"copyInFolder", 3}, ModeRow{"replace", 4}),
                         [](const ::testing::TestParamInfo<ModeRow>& info) { return std::string(info.param.name); });

TEST(JobTool, CancelDuringTheThirdFileMarksItAndTheRestCancelled)
{
    ScratchDir dir;
    // The large picture leaves time for the signal to arrive during the third file.
    FiveFiles files(dir, 4000);
    std::vector<std::string> args = {"--mode", "copy"};
    args.insert(args.end(), files.paths.begin(), files.paths.end());
    // The flag limits the job to a single interrupt, even if more lines mention the third file.
    bool sent = false;
    JobRun run = runJob(dir, args, [&](const std::string& line, pid_t pid) {
        if (!sent && line.find("file 3 of 5") != std::string::npos) {
            sent = true;
            ::kill(pid, SIGINT);
        }
    });
    EXPECT_TRUE(sent);
    // The last two files would normally give 519 and 516. Getting 518 for them shows that they
    // were not processed after the cancel.
    EXPECT_EQ(statusesOf(run), (std::vector<int64_t>{256, 256, 518, 518, 518})) << run.output << run.errors;
    // A cancelled job exits with 2, which sets it apart from a finished job with failures.
    EXPECT_EQ(run.exitStatus, 2);
    for (const std::string& p : files.paths)
        EXPECT_EQ(sha256(p), files.sums[p]);
    // Five originals and the two copies finished before the cancel make seven; a copy of the deck
    // would make eight.
    EXPECT_EQ(folderSums(dir.file("in")).size(), 7u);
}

TEST(JobTool, KillingTheServiceDuringAFileCostsThatFileAndTheJobGoesOn)
{
    ScratchDir dir;
    FiveFiles files(dir, 4000);
    std::vector<std::string> args = {"--mode", "copy"};
    args.insert(args.end(), files.paths.begin(), files.paths.end());
    std::vector<pid_t> killed;
    JobRun run = runJob(dir, args, [&](const std::string& line, pid_t pid) {
        if (killed.empty() && line.find("file 3 of 5") != std::string::npos) {
            // If no service is found the list stays empty, and the next line about the third file
            // tries again.
            killed = serviceChildren(pid);
            for (pid_t service : killed)
                ::kill(service, SIGKILL);
        }
    });
    // This must hold before the statuses mean anything: with no service found, nothing was killed.
    ASSERT_EQ(killed.size(), 1u) << run.errors;
    // Only the deck pays with 546. The last two files get their usual statuses, so the job could
    // still judge files after losing its service.
    EXPECT_EQ(statusesOf(run), (std::vector<int64_t>{256, 256, 546, 519, 516})) << run.output << run.errors;
    EXPECT_EQ(run.exitStatus, 1);
    for (const std::string& p : files.paths)
        EXPECT_EQ(sha256(p), files.sums[p]);
}

namespace {

// Every entry below the folder, as paths relative to it.
std::vector<std::string> entriesBelow(const std::string& folder)
{
    // Hidden and nested entries are listed too, so an empty result means the folder is really
    // empty. Sorting keeps failure messages in a stable order.
    std::string listing;
    runCommand("cd " + shellQuote(folder) + " && find . -mindepth 1 | sort", &listing);
    return split(listing, '\n');
}

bool processExists(pid_t pid)
{
    // Signal 0 delivers nothing and only checks the target. Being refused permission also proves
    // that the process exists. A process that has ended but was not yet collected by its parent
    // still counts as existing.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

} // namespace

// A job killed during its third file: its service removes its own temporary files as soon as
// it finds its client gone; what the killed processes could not remove goes at the next
// start; and a finished job leaves the temporary folder as it found it.
TEST(JobTool, AKilledJobLeavesNoTemporaryFilesOnceTheNextJobHasRun)
{
    // In the first row the service has to notice the loss of its client and tidy up by itself. In
    // the second nobody is left to do so, and the next job must.
    struct Row {
        const char* name;
        bool killService;
    } rows[] = {{"the job killed, its service ends by itself", false}, {"the job and its service killed", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchDir dir;
        FiveFiles files(dir, 4000);
        std::vector<std::string> args = {"--mode", "copy"};
        args.insert(args.end(), files.paths.begin(), files.paths.end());
        std::vector<pid_t> services;
        runJob(dir, args, [&](const std::string& line, pid_t pid) {
            if (services.empty() && line.find("file 3 of 5") != std::string::npos) {
                // The services have to be looked up before the job is killed: afterwards they get
                // a new parent, and a search by the job's process id would find none.
                services = serviceChildren(pid);
                ::kill(pid, SIGKILL);
                if (row.killService)
                    for (pid_t service : services)
                        ::kill(service, SIGKILL);
            }
        });
        ASSERT_EQ(services.size(), 1u);
        // Waits up to 200 times 50 ms, so 10 seconds, and stops as soon as the service is gone.
        // Listing the folder earlier could catch files that it is still removing.
        for (int i = 0; i < 200 && processExists(services[0]); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_FALSE(processExists(services[0])) << "the service outlived its client";
        const std::vector<std::string> left = entriesBelow(dir.file("tmp"));
        if (!row.killService) {
            // Only the killed job's own folder is left: the service's files are gone.
            for (const std::string& entry : left)
                EXPECT_EQ(entry.find("sldc-"), std::string::npos) << entry;
            EXPECT_LE(left.size(), 2u) << ::testing::PrintToString(left);
        }
        // Something must be left over here, or the check after the next job would pass without
        // proving that the job removes anything.
        EXPECT_FALSE(left.empty()) << "a killed job cannot clean up after itself";

        // Running in the same scratch folder gives this job the same temporary folder, where the
        // leftovers lie. The tiny picture keeps it short, and its status is not checked.
        JobRun next = runJob(dir, {"--mode", "copy", files.paths[4]});
        EXPECT_EQ(next.lines.size(), 1u) << next.output << next.errors;
        EXPECT_EQ(entriesBelow(dir.file("tmp")), std::vector<std::string>{}) << "left over after the next job";
        for (const std::string& p : files.paths)
            EXPECT_EQ(sha256(p), files.sums[p]);
    }
}

// Standard output here is a file, which like a pipe is written in blocks unless flushed: each
// line is there as soon as its file ends, also for a job that is then killed.
TEST(JobTool, EachFilesLineIsWrittenAsTheFileEnds)
{
    ScratchDir dir;
    FiveFiles files(dir);
    std::vector<std::string> args = {"--mode", "copy"};
    args.insert(args.end(), files.paths.begin(), files.paths.end());
    // Filled while the job is alive. Reading the output only after the kill would not show when
    // each line was written.
    std::vector<JobLine> seenAtFourth;
    bool killed = false;
    JobRun run = runJob(dir, args, [&](const std::string& line, pid_t pid) {
        // Once the job was killed, lines still waiting in the pipe must not add results a second
        // time.
        if (killed || line.find("file 4 of 5") == std::string::npos)
            return;
        // The lines written before the fourth file started.
        for (const std::string& written : split(readFile(dir.file("job-stdout.txt")), '\n')) {
            std::vector<std::string> f = split(written, '\t');
            if (f.size() >= 5)
                seenAtFourth.push_back({std::atoll(f[0].c_str()), f[3], f[4]});
        }
        ::kill(pid, SIGKILL);
        killed = true;
    });
    ASSERT_TRUE(killed) << run.errors;
    // With output held back in a block, the file would still be empty at this moment; three lines
    // show that each was written out when its file ended.
    ASSERT_EQ(seenAtFourth.size(), 3u) << run.output;
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(seenAtFourth[i].status, kFiveStatuses[i]) << i;
        EXPECT_EQ(seenAtFourth[i].input, files.paths[i]) << i;
    }
    EXPECT_TRUE(run.totals.empty()) << "a killed job writes no totals";
    for (const std::string& p : files.paths)
        EXPECT_EQ(sha256(p), files.sums[p]);
}

TEST(JobTool, AnswersTheCollisionQuestionFromItsOption)
{
    ScratchDir dir;
    FiveFiles files(dir);
    const std::vector<std::string> one = {files.paths[0]};
    // The first run creates the copy that the later runs collide with, so the order of the four
    // runs matters.
    std::vector<std::string> copy = {"--mode", "copy"};
    copy.insert(copy.end(), one.begin(), one.end());
    JobRun first = runJob(dir, copy);
    ASSERT_EQ(statusesOf(first), std::vector<int64_t>{256});
    // Kept to show later that the run with "keep" left the earlier copy alone and did not write
    // over it.
    const std::string earlier = sha256(first.lines[0].destination);

    std::vector<std::string> skip = {"--mode", "copy", "--collisions", "skip", files.paths[0]};
    JobRun skipped = runJob(dir, skip);
    // A skipped file and a cancelled one both report 518. For the cancelled job the exit status 2
    // is checked as well.
    EXPECT_EQ(statusesOf(skipped), std::vector<int64_t>{518});

    std::vector<std::string> keep = {"--mode", "copy", "--collisions", "keep", files.paths[0]};
    JobRun kept = runJob(dir, keep);
    ASSERT_EQ(statusesOf(kept), std::vector<int64_t>{256});
    // Keeping both files means the new copy gets a different name.
    EXPECT_NE(kept.lines[0].destination, first.lines[0].destination);
    EXPECT_EQ(sha256(first.lines[0].destination), earlier);

    std::vector<std::string> cancel = {"--mode", "copy", "--collisions", "cancel", files.paths[0]};
    JobRun cancelled = runJob(dir, cancel);
    EXPECT_EQ(statusesOf(cancelled), std::vector<int64_t>{518});
    EXPECT_EQ(cancelled.exitStatus, 2);
}

TEST(JobTool, RefusesWrongUseBeforeTouchingAnyFile)
{
    ScratchDir dir;
    // One letter is no JPEG data, and the unchanged "x" after every row proves that the refusal
    // left the file alone.
    writeFile(dir.file("a.jpg"), "x");
    const std::string a = dir.file("a.jpg");
    struct Row {
        std::vector<std::string> args;
        int exit;
    };
    // The exit status tells the kinds of refusal apart: 64 for wrong arguments, 65 for an unknown
    // profile, 66 for a missing input, 69 for a missing folder and 75 for mode 4 without
    // --replace-originals.
    const std::vector<Row> rows = {
        {{}, 64},
        {{"--mode", "7", a}, 64},
        {{"--bogus", a}, 64},
        {{"--collisions", "maybe", a}, 64},
        {{"--profile", "No Such Profile", a}, 65},
        {{dir.file("missing.jpg")}, 66},
        {{"--mode", "3", "--folder", dir.file("gone"), a}, 69},
        {{"--mode", "4", a}, 75},
    };
    for (const Row& row : rows) {
        JobRun run = runJob(dir, row.args);
        // The first row has no arguments, so its label must not read the first element.
        EXPECT_EQ(run.exitStatus, row.exit) << (row.args.empty() ? "" : row.args[0]);
        EXPECT_TRUE(run.lines.empty());
        EXPECT_EQ(readFile(a), "x");
    }
    JobRun help = runJob(dir, {"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    for (const char* word : {"--profile", "--mode", "--folder", "--collisions", "Exit codes", "saveFilesMode"})
        EXPECT_NE(help.output.find(word), std::string::npos) << word;
    // The README's usage section says the same.
    const std::string readme = readFile(std::string(SLDC_TEST_DATA_DIR) + "/../../README.md");
    // The whole help text must stand in the README exactly, line breaks included, so a change to
    // one needs the same change in the other.
    EXPECT_NE(readme.find(help.output), std::string::npos) << "README.md does not hold the --help text";
}

namespace {

// Whether the file is a complete picture or package of its kind.
bool isComplete(const std::string& path)
{
    // The verdict is the exit status of an outside program for each kind. If that program is not
    // installed the shell reports a failure too, and the file counts as incomplete. Other file
    // endings give false.
    const std::string q = shellQuote(path);
    const std::string ext = QFileInfo(QString::fromStdString(path)).suffix().toLower().toStdString();
    if (ext == "jpg")
        return runCommand("djpeg " + q + " >/dev/null 2>&1") == 0;
    if (ext == "png")
        return runCommand("pngcheck -q " + q + " >/dev/null 2>&1") == 0;
    if (ext == "pptx")
        return runCommand("unzip -tq " + q + " >/dev/null 2>&1") == 0;
    return false;
}

// Starts the tool, kills it (and then its service) after the delay.
void killJobAfter(const ScratchDir& dir, const std::vector<std::string>& arguments, std::chrono::milliseconds delay)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Output is thrown away, since nobody reads a pipe while this function sleeps.
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::setenv("TMPDIR", dir.file("tmp").c_str(), 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(SLDC_JOB_TOOL_PATH));
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(SLDC_JOB_TOOL_PATH, argv.data());
        ::_exit(127);
    }
    // The delay counts from the fork, so it includes the start of the tool. If the job has already
    // ended, its process id stays reserved until the wait below, and the kill cannot reach another
    // process.
    std::this_thread::sleep_for(delay);
    // Looked up while the job still lives, because its services lose it as their parent once it is
    // killed.
    const std::vector<pid_t> services = serviceChildren(pid);
    ::kill(pid, SIGKILL);
    for (pid_t service : services)
        ::kill(service, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

} // namespace

TEST(JobTool, AJobKilledAtAnyMomentLosesNoOriginal)
{
    // The files are made once and copied for every run.
    ScratchDir model;
    FiveFiles made(model);
    // Counts originals found changed, so a single run can add up to three.
    int replacedRuns = 0;
    for (int mode = 0; mode <= 4; ++mode) {
        // The delays spread the kill over different moments of the job. They add up to 7.35
        // seconds for each mode, so the five modes wait nearly 37 seconds in all.
        for (int delay : {250, 600, 900, 1300, 1800, 2500}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + " killed after " + std::to_string(delay) + " ms");
            ScratchDir dir;
            ASSERT_EQ(runCommand("cp -a " + shellQuote(model.file("in")) + " " + shellQuote(dir.path() + "/")), 0);
            // The copied record still names the model's files. Its paths are pointed at this run's
            // folder, and the digests are rebuilt because they are keyed by path.
            FiveFiles all = made;
            for (std::string& p : all.paths)
                p = dir.file("in/" + QFileInfo(QString::fromStdString(p)).fileName().toStdString());
            all.sums.clear();
            for (const std::string& p : all.paths)
                all.sums[p] = sha256(p);
            // The function that kills the job sets TMPDIR but does not create the folder, so it
            // has to exist beforehand.
            QDir().mkpath(QString::fromStdString(dir.file("tmp")));
            const std::string custom = dir.file("out");
            QDir().mkpath(QString::fromStdString(custom));
            // The three that shrink, so that placement happens.
            const std::vector<std::string> originals = {all.paths[0], all.paths[1], all.paths[2]};
            // The other two are removed because the last check accepts only the three originals or
            // complete files, and the broken deck is neither.
            for (size_t i = 3; i < all.paths.size(); ++i)
                ::unlink(all.paths[i].c_str());
            std::vector<std::string> args = {"--mode", std::to_string(mode), "--replace-originals"};
            if (mode == 1 || mode == 3)
                args.insert(args.end(), {"--folder", custom});
            args.insert(args.end(), originals.begin(), originals.end());
            killJobAfter(dir, args, std::chrono::milliseconds(delay));

            std::map<std::string, std::string> visible = folderSums(dir.file("in"));
            // The prefix keeps a backup in the custom folder from overwriting the entry of the
            // original with the same name.
            for (const auto& [name, sum] : folderSums(custom))
                visible["out/" + name] = sum;
            for (const std::string& original : originals) {
                const std::string name = QFileInfo(QString::fromStdString(original)).fileName().toStdString();
                const std::string now = sha256(original);
                // An empty digest means that no file has this name any more, the one outcome that
                // must not occur at any moment.
                ASSERT_FALSE(now.empty()) << name << " is gone";
                if (now == all.sums[original])
                    continue; // untouched
                ++replacedRuns;
                // Replaced: by a complete file, and with its backup in the backup modes.
                EXPECT_TRUE(mode == 0 || mode == 1 || mode == 4) << name << " changed in a copy mode";
                EXPECT_TRUE(isComplete(original)) << name;
                if (mode != 4) {
                    // Hidden files are not in the listing, so the backup must already have its
                    // visible name by the time the original has been replaced.
                    EXPECT_TRUE(holdsDigest(visible, all.sums[original])) << name << " has no backup";
                }
            }
            // Every file under a final name is an original or complete.
            for (const auto& [name, sum] : visible) {
                bool isOriginal = false;
                for (const std::string& o : originals)
                    isOriginal = isOriginal || sum == all.sums[o];
                // The prefix test turns an entry back into a path: "out/photo.jpg" is already
                // relative to the scratch folder, while "photo.jpg" needs "in/" in front.
                const std::string path = name.rfind("out/", 0) == 0 ? dir.file(name) : dir.file("in/" + name);
                EXPECT_TRUE(isOriginal || isComplete(path)) << name << " is half written";
            }
        }
    }
    // Printed for the reader and not checked, since timing decides the number. With 0, no kill
    // came after a replacement and the backup checks had nothing to test.
    std::fprintf(stderr, "originals found replaced after a kill: %d\n", replacedRuns);
}

TEST(JobTool, TakesTheProfileByName)
{
    ScratchDir dir;
    FiveFiles files(dir);
    // The name holds spaces and a dash outside ASCII. It reaches the tool as one argument because
    // no shell is involved, so it needs no quoting.
    JobRun strong =
        runJob(dir, {"--mode", "copy", "--profile", "Strong Compression \u2014 Smallest Files", files.paths[0]});
    ASSERT_EQ(statusesOf(strong), std::vector<int64_t>{256}) << strong.errors;
    EXPECT_EQ(strong.exitStatus, 0);
    ASSERT_EQ(strong.totals.size(), 5u);
    // No failed files, in line with exit status 0. A name the tool does not know would have ended
    // with 65 and no result line.
    EXPECT_EQ(strong.totals[2], "0");
}
