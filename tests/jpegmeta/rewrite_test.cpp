// How a segment write puts the new content in place: the file stays the same file to everyone
// who shares or guards it (links, owner, group, extended attributes, ACLs), a file its caller
// may not write is refused, and a folder that takes no new file is no obstacle.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "jpegmeta/segments.h"
#include "support/file_size_limit.h"
#include "tests/jpegmeta/file_fixtures.h"

namespace fs = std::filesystem;
using jpegmeta::Bytes;
using namespace std::string_literals;
using namespace jpegmeta_test;

namespace {

const Bytes head = "\xFF\xD8"s + seg(0xE0, "JFIF\0\x01\x01\0\0\x01\0\x01\0\0"s);
const Bytes tail = seg(0xC0, "\x08\0\x01\0\x01\x01\x01\x11\0"s) + seg(0xDA, "\x01\x01\0\0\x3F\0"s) + "\x12\xFF\xD9"s;
const Bytes plain = head + tail;
Bytes with_comment(const Bytes& text) { return head + seg(0xFE, text) + tail; }

struct stat stat_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

// A folder that every user may enter, removed with all it holds.
struct Folder : TempFolder {
  Folder() : TempFolder("jpegmeta-rewrite") { ::chmod(path().c_str(), 0755); }
};

// system.posix_acl_access as the kernel stores it: version 2, then (tag, permissions, id)
// entries in tag order.
Bytes acl(std::uint32_t user, unsigned user_perms) {
  auto entry = [](unsigned tag, unsigned perms, std::uint32_t id) {
    return jpegmeta::setNr(tag, "short", "II") + jpegmeta::setNr(perms, "short", "II") +
           jpegmeta::setNr(id, "int", "II");
  };
  const std::uint32_t none = 0xFFFFFFFFu;
  return jpegmeta::setNr(2, "int", "II") + entry(0x01, 6, none) + entry(0x02, user_perms, user) + entry(0x04, 4, none) +
         entry(0x10, 6, none) + entry(0x20, 4, none);
}

Bytes attribute(const fs::path& path, const char* name) {
  char value[256];
  const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
  return n < 0 ? "(none)" : Bytes(value, static_cast<std::size_t>(n));
}

TEST(Rewrite, TheFileKeepsItsOwnerGroupModeAndExtendedAttributes) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file another owner needs root";
  Folder folder;
  const fs::path file = folder / "a.jpg";
  spill(file, plain);
  ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  if (::setxattr(file.c_str(), "user.origin", "ad page", 7, 0) != 0)
    GTEST_SKIP() << "the temporary folder's file system keeps no extended attributes";
  const Bytes access = acl(65534, 6);
  const bool has_acl = ::setxattr(file.c_str(), "system.posix_acl_access", access.data(), access.size(), 0) == 0;
  const struct stat before = stat_of(file);

  jpegmeta::setComments("http://ads.example/1.html", file);

  const struct stat after = stat_of(file);
  EXPECT_EQ(slurp(file), with_comment("http://ads.example/1.html"));
  EXPECT_EQ(after.st_uid, 65534u);
  EXPECT_EQ(after.st_gid, 65534u);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(attribute(file, "user.origin"), "ad page");
  if (has_acl) {
    EXPECT_EQ(attribute(file, "system.posix_acl_access"), access);
  } else {
    std::fprintf(stderr, "note: no ACLs on the temporary folder's file system; only user attributes checked\n");
  }
}

// A hard-linked file stays one file under all its names.
TEST(Rewrite, AFileWithSeveralLinksIsRewrittenInPlace) {
  Folder folder;
  spill(folder / "a.jpg", plain);
  fs::create_hard_link(folder / "a.jpg", folder / "b.jpg");
  const ino_t inode = stat_of(folder / "a.jpg").st_ino;

  jpegmeta::setComments("both", folder / "b.jpg");

  EXPECT_EQ(stat_of(folder / "a.jpg").st_ino, inode);
  EXPECT_EQ(stat_of(folder / "b.jpg").st_ino, inode);
  EXPECT_EQ(slurp(folder / "a.jpg"), with_comment("both"));
  EXPECT_EQ(jpegmeta::getComments(folder / "b.jpg"), "both");
  // Shorter again: the file is cut to its new length.
  jpegmeta::setComments("", folder / "a.jpg");
  EXPECT_EQ(slurp(folder / "b.jpg"), with_comment(""));
}

// Growing in place claims the room first: a size limit stops it before a byte changes.
TEST(Rewrite, AnInPlaceRewriteThatCannotGrowLeavesTheFileAsItWas) {
  Folder folder;
  const Bytes before = with_comment("old") + Bytes(4000, '\x55');
  spill(folder / "a.jpg", before);
  fs::create_hard_link(folder / "a.jpg", folder / "b.jpg");

  bool failed = false;
  ASSERT_NO_FATAL_FAILURE(vexilo::test::with_file_size_limit(before.size() + 2, [&] {
    try {
      jpegmeta::setComments("a comment too long for the limit", folder / "a.jpg");
    } catch (const jpegmeta::FileError& e) {
      failed = e.code() == std::errc::file_too_large;
    }
  }));

  EXPECT_TRUE(failed);
  EXPECT_EQ(slurp(folder / "b.jpg"), before);
}

TEST(Rewrite, AFileNameOfTheFullLengthStillWorks) {
  Folder folder;
  const fs::path file = folder / (std::string(251, 'n') + ".jpg");
  spill(file, plain);
  jpegmeta::setComments("long name", file);
  EXPECT_EQ(slurp(file), with_comment("long name"));
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

// A named pipe would hold a blocking open for ever; both operations refuse it at once, and a
// call that waited ends the test program instead of the suite's whole time.
TEST(SpecialFiles, ANamedPipeIsNeitherReadNorWritten) {
  Folder folder;
  const fs::path pipe = folder / "x.jpg";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  alarm(60);
  EXPECT_EQ(jpegmeta::getComments(pipe), "");
  try {
    jpegmeta::setComments("x", pipe);
    ADD_FAILURE() << "written";
  } catch (const jpegmeta::FileError& e) {
    EXPECT_EQ(std::string(e.what()), "Not a regular file: '" + pipe.string() + "'");
  }
  alarm(0);
  EXPECT_TRUE(fs::is_fifo(pipe));
}

// --- as an unprivileged user, where permissions bite (the tests run as root) ---

enum class Outcome { written, FileError, other, cannot_switch };

// Runs call in a child process as nobody:nogroup without supplementary groups.
Outcome as_nobody(const std::function<void()>& call) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
      _exit(int(Outcome::cannot_switch));
    try {
      call();
    } catch (const jpegmeta::FileError&) {
      _exit(int(Outcome::FileError));
    } catch (...) {
      _exit(int(Outcome::other));
    }
    _exit(int(Outcome::written));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? Outcome(WEXITSTATUS(status)) : Outcome::other;
}

TEST(RewriteAsNobody, WhatTheWriterMayDoDecidesHowTheFileIsRewritten) {
  if (geteuid() != 0 || !getpwnam("nobody") || getpwuid(65534) == nullptr)
    GTEST_SKIP() << "needs root and the user nobody (65534) to test permissions as an unprivileged user";
  struct Case {
    std::string name;
    uid_t folder_owner;  // the folder is 0755
    uid_t file_owner;    // the file's group is nogroup
    mode_t file_mode;
    Outcome outcome;
    bool same_inode;  // rewritten in place (or refused), not replaced
  };
  const Case cases[] = {
      {"own file in an own folder is replaced", 65534, 65534, 0644, Outcome::written, false},
      {"a read-only file is refused, not replaced", 65534, 65534, 0444, Outcome::FileError, true},
      {"in a folder that takes no new file, in place", 0, 65534, 0644, Outcome::written, true},
      {"another's file, writable by its group, keeps its owner", 65534, 0, 0664, Outcome::written, true},
      {"another's file not writable is refused", 65534, 0, 0644, Outcome::FileError, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder top;
    const fs::path folder = top / "f";
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), c.folder_owner, 65534), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    const fs::path file = folder / "a.jpg";
    spill(file, plain);
    ASSERT_EQ(::chown(file.c_str(), c.file_owner, 65534), 0);
    ASSERT_EQ(::chmod(file.c_str(), c.file_mode), 0);
    const struct stat before = stat_of(file);

    const Outcome outcome = as_nobody([&] { jpegmeta::setComments("by nobody", file); });
    if (outcome == Outcome::cannot_switch) GTEST_SKIP() << "cannot switch to nobody here";

    const struct stat after = stat_of(file);
    EXPECT_EQ(int(outcome), int(c.outcome));
    EXPECT_EQ(slurp(file), c.outcome == Outcome::written ? with_comment("by nobody") : plain);
    EXPECT_EQ(after.st_ino == before.st_ino, c.same_inode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  }
}

}  // namespace
