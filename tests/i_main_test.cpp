// The game program as a user or a service manager runs it: exit codes,
// standard output through a pipe, and stop signals.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "temp_dir.h"

namespace {

struct GameRun {
    int         status = -1;   // as waitpid gives it
    std::string output;        // standard output and standard error, as they arrived
};

// Runs qel-vorn on the project's IWAD with both output streams in one pipe;
// when stop_after shows up in the output, the program gets stop_signal. Ends
// the program after 60 s whatever happens. With gui, fatal errors show their
// box.
GameRun RunGame(const std::string &config, std::vector<std::string> args, const std::string &stop_after = "",
                int stop_signal = SIGTERM, bool gui = false)
{
    args.insert(args.begin(), {QEL_BINARY_DIR "/qel-vorn", "-iwad", QEL_BINARY_DIR "/qel.wad", "-nosound",
                               "-config", config});
    if (!gui)
        args.push_back("-nogui");
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    GameRun run;
    bool stopped = false;
    for (int waited = 0; waited < 600;) {
        pollfd p = {fds[0], POLLIN, 0};
        int ready = poll(&p, 1, 100);
        if (ready == 0) {
            waited++;
            continue;
        }
        char buf[4096];
        ssize_t n = read(fds[0], buf, sizeof(buf));
        if (n <= 0)
            break;
        run.output.append(buf, size_t(n));
        if (!stop_after.empty() && !stopped && run.output.find(stop_after) != std::string::npos) {
            kill(pid, stop_signal);
            stopped = true;
        }
    }
    close(fds[0]);
    bool ended = false;
    for (int waited = 0; waited < 100 && !ended; waited++) {
        ended = waitpid(pid, &run.status, WNOHANG) == pid;
        if (!ended)
            usleep(50000);
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &run.status, 0);
        ADD_FAILURE() << "the game did not end:\n" << run.output;
    }
    return run;
}

bool ExitedWith(const GameRun &run, int code)
{
    return WIFEXITED(run.status) && WEXITSTATUS(run.status) == code;
}

class GameProgram : public ::testing::Test {
protected:
    std::string dir, config;
    void SetUp() override
    {
        dir = TMP_MakeDir("maintest");
        config = dir + "/default.cfg";
    }
    void TearDown() override { TMP_RemoveTree(dir); }
};

// A finished time demo is a result: its figures on standard output, exit
// code 0, also with the screen wipe on (its melt starts at tic 0).
TEST_F(GameProgram, TimeDemoEndsCleanly)
{
    for (const char *wipe : {"0", "1"}) {
        std::ofstream(config) << "qel_screenwipe " << wipe << "\n";
        GameRun run = RunGame(config, {"-timedemo", "demo1"});
        EXPECT_TRUE(ExitedWith(run, 0)) << "wipe " << wipe << ":\n" << run.output;
        EXPECT_TRUE(std::regex_search(run.output, std::regex("\nTimed [0-9]+ gametics in [0-9]+ realtics.\n"
                                                             "Average fps: [0-9.]+\n$")))
            << run.output;
    }
}

// Lines on standard output arrive when written, not at exit after the
// error that ended the program.
TEST_F(GameProgram, OutputArrivesLineByLine)
{
    GameRun run = RunGame(config, {"-timedemo", "nosuchdemo"});
    EXPECT_TRUE(ExitedWith(run, 255)) << run.output;
    size_t startup = run.output.find("Startup process took");
    size_t error = run.output.find("W_GetNumForName: nosuchde not found!");
    ASSERT_NE(startup, std::string::npos) << run.output;
    ASSERT_NE(error, std::string::npos) << run.output;
    EXPECT_LT(startup, error) << run.output;
}

// A stop from outside ends the program as a confirmed quit does: the
// configuration is written and the exit code is 0. The end text, which
// waits for a key, is skipped.
TEST_F(GameProgram, TerminationSignalQuitsCleanly)
{
    struct Case { int sig; const char *endText; } cases[] = {
        {SIGTERM, "0"}, {SIGTERM, "1"}, {SIGINT, "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.sig) + " show_envorn " + c.endText);
        std::ofstream(config) << "show_envorn " << c.endText << "\n";
        GameRun run = RunGame(config, {}, "Startup process took", c.sig);
        EXPECT_TRUE(ExitedWith(run, 0)) << run.output;
        EXPECT_NE(run.output.find("Quitting on signal " + std::to_string(c.sig) + "."), std::string::npos)
            << run.output;
        std::ifstream written(config);
        std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("qel_screenwipe"), std::string::npos);
    }
}

// A stop from outside while a fatal error's box is up ends the program with
// the error's exit code, and the box with it. The box's dialog program is a
// stand-in that says when it is up and then waits for a click that never
// comes.
TEST_F(GameProgram, StopSignalEndsTheErrorBox)
{
    const std::string stub = dir + "/zenity";
    std::ofstream(stub) << "#!/bin/sh\necho \"box up $$\" >&2\nexec sleep 100\n";
    ASSERT_EQ(chmod(stub.c_str(), 0755), 0);
    const std::string path = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (dir + ":" + path).c_str(), 1);
    // no X display: the box goes to the dialog program
    const bool had_display = getenv("DISPLAY") != nullptr;
    const std::string saved_display = had_display ? getenv("DISPLAY") : "";
    unsetenv("DISPLAY");
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        auto start = std::chrono::steady_clock::now();
        GameRun run = RunGame(config, {"-timedemo", "nosuchdemo"}, "box up", sig, true);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << "the box held the program";
        EXPECT_TRUE(ExitedWith(run, 255)) << run.output;
        EXPECT_NE(run.output.find("W_GetNumForName: nosuchde not found!"), std::string::npos) << run.output;
        std::smatch box;
        ASSERT_TRUE(std::regex_search(run.output, box, std::regex("box up ([0-9]+)"))) << run.output;
        // the dialog ends too (its zombie may wait a moment for its reaper)
        const std::string stat = "/proc/" + box[1].str() + "/stat";
        bool gone = false;
        for (int waited = 0; waited < 100 && !gone; waited++) {
            std::ifstream in(stat);
            std::string line;
            gone = !std::getline(in, line) || line.find(") Z ") != std::string::npos;
            if (!gone)
                usleep(20000);
        }
        EXPECT_TRUE(gone) << "the box's dialog still runs";
        if (!gone)
            kill(std::stoi(box[1].str()), SIGKILL);
    }
    setenv("PATH", path.c_str(), 1);
    if (had_display)
        setenv("DISPLAY", saved_display.c_str(), 1);
}

}  // namespace
