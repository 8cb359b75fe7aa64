// The renderer's output file on its own: the unnamed temporary file where the
// file system has one, the named fallback, and what each leaves behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/common/tool_test_util.h"
#include "tools/render/output_file.h"

namespace sonivex::tooltest {
namespace {

using render::OutputFile;

// A short write counts as a failure, with no retry. The helper must return void, since an ASSERT
// inside it leaves only this function; the calling test goes on after a failure here.
void writeAll(int fd, const std::string& text) {
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

TEST(OutputFile, UnnamedOnThisFileSystemNothingShowsUntilCommit) {
    TempDir dir;
    {
        OutputFile out(dir.path() / "out.wav", "out.wav");
        EXPECT_TRUE(out.unnamed());
        writeAll(out.fd(), "complete");
        // The descriptor already holds data here, but the file has no directory entry; commit is
        // what gives it its name. The inner scope ends the object before the folder is looked at
        // again.
        EXPECT_TRUE(dir.entries().empty());
        out.commit();
    }
    EXPECT_EQ(dir.entries(), std::set<std::string>{"out.wav"});
    const Bytes got = readBytes(dir.file("out.wav"));
    EXPECT_EQ(std::string(got.begin(), got.end()), "complete");
    {
        // This object leaves its scope without commit, so its destructor has to drop what was
        // written.
        OutputFile abandoned(dir.path() / "other.wav", "other.wav");
        writeAll(abandoned.fd(), "half");
    }
    EXPECT_EQ(dir.entries(), std::set<std::string>{"out.wav"});
}

TEST(OutputFile, TheNamedFallbackReplacesTheTargetKeepingItsModeOrIsRemoved) {
    TempDir dir;
    writeBytes(dir.file("out.wav"), Bytes(5, 'x'));
    // 0604 is a mode that a temporary file would hardly get by itself, so finding it afterwards
    // shows it was carried over from the old target.
    ASSERT_EQ(chmod((dir.file("out.wav")).c_str(), 0604), 0);
    {
        OutputFile out(dir.path() / "out.wav", "out.wav", OutputFile::Temporary::kNamed);
        EXPECT_FALSE(out.unnamed());
        writeAll(out.fd(), "new");
        // The old target is the other entry: it stays in place until commit.
        EXPECT_EQ(dir.entries().size(), 2u);  // the hidden temporary file
        out.commit();
    }
    EXPECT_EQ(dir.entries(), std::set<std::string>{"out.wav"});
    const Bytes got = readBytes(dir.file("out.wav"));
    EXPECT_EQ(std::string(got.begin(), got.end()), "new");
    struct stat st {};
    ASSERT_EQ(stat((dir.file("out.wav")).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    {
        OutputFile abandoned(dir.path() / "out.wav", "out.wav", OutputFile::Temporary::kNamed);
        writeAll(abandoned.fd(), "half");
    }
    EXPECT_EQ(dir.entries(), std::set<std::string>{"out.wav"});
    EXPECT_EQ(readBytes(dir.file("out.wav")), got);
}

TEST(OutputFile, TheNamedFallbackIsRemovedOnSigint) {
    TempDir dir;
    const pid_t pid = fork();
    if (pid == 0) {
        OutputFile out(dir.path() / "out.wav", "out.wav", OutputFile::Temporary::kNamed);
        if (write(out.fd(), "half", 4) != 4) _exit(3);
        // The child must die of SIGINT itself, so cleaning up and then exiting normally would fail
        // the parent's check. Exit code 2 is reached only if the signal did not end it, and _exit
        // keeps the child from running the destructor of its copy of dir, which would belong to
        // the parent's folder.
        raise(SIGINT);
        _exit(2);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
    EXPECT_TRUE(dir.entries().empty());
}

}  // namespace
}  // namespace sonivex::tooltest
