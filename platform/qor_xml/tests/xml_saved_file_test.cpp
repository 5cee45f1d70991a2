// What a save leaves of the file it writes, for a writer that is not root, beside files of other users: a file the
// writer owns alone is replaced whole, and nobody reads the new text before it is complete; every other file is
// written in place, as any program writes it, so that its owner, group, mode and links stay and the kernel's link
// protection holds. Runs as root in its sandbox, to lay out files of several users; each save runs in a child under
// the writer's identity.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qor_test/child_process.hpp"
#include "qor_test/files.hpp"
#include "qor_xml.h"

namespace {

using namespace std::chrono_literals;
using qor::test::ChildProcess;
using qor::test::readFile;
using qor::test::writeFile;

constexpr uid_t kWriter = 61001;  // its own group has the same number
constexpr uid_t kOther = 61002;
constexpr gid_t kSharedGroup = 61003;  // the writer is a member
constexpr uid_t kRoot = 0;

const std::string kSaved = std::string("<Saved>") + std::string(200, 'n') + "</Saved>";

// How the save ended, as the writer's child reports it.
enum Saved : int { kWritten = 0, kFileError = 1, kOtherError = 2 };

struct Writer {
  uid_t uid = kWriter;
  std::optional<rlimit> fileSizeLimit;  // a disk that fills
  void (*onFileTooLarge)(int) = SIG_IGN;
};

Writer root() {
  Writer writer;
  writer.uid = kRoot;
  return writer;
}

// The disk fills after 64 bytes; onFileTooLarge runs when a write finds it full.
Writer onAFullDisk(void (*onFileTooLarge)(int) = SIG_IGN) {
  Writer writer;
  writer.fileSizeLimit = rlimit{64, 64};
  writer.onFileTooLarge = onFileTooLarge;
  return writer;
}

// Saves the document as the writer would, in a child under its identity, umask 022.
int saveAs(const Writer& writer, const std::string& path) {
  ChildProcess child([&] {
    if (writer.uid != kRoot) {
      const gid_t groups[] = {kSharedGroup};
      if (setgroups(1, groups) != 0 || setgid(writer.uid) != 0 || setuid(writer.uid) != 0) return int{kOtherError};
    }
    umask(022);
    signal(SIGXFSZ, writer.onFileTooLarge);
    if (writer.fileSizeLimit && setrlimit(RLIMIT_FSIZE, &*writer.fileSizeLimit) != 0) return int{kOtherError};
    Qor_Xml_Document_t document{};
    if (Qor_Xml_Document_LoadXml(kSaved.data(), static_cast<uint32_t>(kSaved.size()), &document) != 0) {
      return int{kOtherError};
    }
    const uint32_t result = Qor_Xml_Document_Save(document, path.c_str());
    if (result != 0) std::fprintf(stderr, "save: %s\n", Qor_Xml_GetLastErrorDescription());
    return int{result == 0 ? kWritten : result == QOR_XML_ERR_FILE ? kFileError : kOtherError};
  });
  return child.wait(20s).value_or(-1);
}

void makeDirectory(const std::string& path, uid_t owner, gid_t group, mode_t mode) {
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
  ASSERT_EQ(chown(path.c_str(), owner, group), 0);
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

void makeFile(const std::string& path, uid_t owner, gid_t group, mode_t mode, const std::string& text = "old") {
  ASSERT_TRUE(writeFile(path, text)) << path;
  ASSERT_EQ(chown(path.c_str(), owner, group), 0);
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

struct stat statusOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status;
}

bool holdsTheSave(const std::string& path) { return readFile(path).value_or("").find(kSaved) != std::string::npos; }

// Names in the directory that the save left beside its own files.
std::vector<std::string> leftOver(const std::string& directory) {
  std::vector<std::string> left;
  if (DIR* dir = opendir(directory.c_str())) {
    while (const dirent* item = readdir(dir)) {
      if (std::string(item->d_name).ends_with(".tmp")) left.emplace_back(item->d_name);
    }
    closedir(dir);
  }
  return left;
}

bool kernelProtectsLinks() { return readFile("/proc/sys/fs/protected_symlinks").value_or("0").starts_with("1"); }

// A fresh tree: the writer's home, another user's directory, a sticky directory for everyone and a directory of the
// writer's that nobody may write. Laid out by root.
class Tree {
 public:
  Tree() {
    static int number = 0;
    root_ = "/tmp/saved_file_" + std::to_string(getpid()) + "_" + std::to_string(number++);
    makeDirectory(root_, kRoot, kRoot, 0755);
    makeDirectory(home(), kWriter, kWriter, 0755);
    makeDirectory(others(), kOther, kOther, 0755);
    makeDirectory(sticky(), kRoot, kRoot, 01777);
    makeDirectory(readOnly(), kWriter, kWriter, 0555);
  }
  ~Tree() { std::filesystem::remove_all(root_); }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  std::string home(const std::string& name = "") const { return in("home", name); }
  std::string others(const std::string& name = "") const { return in("others", name); }
  std::string sticky(const std::string& name = "") const { return in("sticky", name); }
  std::string readOnly(const std::string& name = "") const { return in("readonly", name); }

 private:
  std::string in(const char* directory, const std::string& name) const {
    return root_ + "/" + directory + (name.empty() ? "" : "/" + name);
  }
  std::string root_;
};

struct Case {
  const char* what;
  std::function<std::string(Tree&)> layOut;  // the path saved to
  Writer writer;
  int saved;
  std::function<void(Tree&, const std::string& path, const struct stat& before)> check;
};

TEST(SavedFile, EachFileKeepsWhatAWriteInPlaceKeepsAndOnlyTheWritersOwnFilesAreReplacedWhole) {
  ASSERT_EQ(geteuid(), 0u) << "the cases need files of several users";
  const std::vector<Case> cases = {
      {"a new file in the writer's directory",
       [](Tree& t) { return t.home("new.xml"); },
       {},
       kWritten,
       [](Tree&, const std::string& path, const struct stat&) {
         const struct stat after = statusOf(path);
         EXPECT_EQ(after.st_uid, kWriter);
         EXPECT_EQ(after.st_gid, kWriter);
         EXPECT_EQ(after.st_mode & 07777, 0644u);
       }},
      {"the writer's own file, replaced whole",
       [](Tree& t) {
         makeFile(t.home("own.xml"), kWriter, kWriter, 0640);
         return t.home("own.xml");
       },
       {},
       kWritten,
       [](Tree&, const std::string& path, const struct stat& before) {
         const struct stat after = statusOf(path);
         EXPECT_NE(after.st_ino, before.st_ino);
         EXPECT_EQ(after.st_mode & 07777, 0640u);
         EXPECT_EQ(after.st_uid, kWriter);
       }},
      {"the writer's own file of another of its groups",
       [](Tree& t) {
         makeFile(t.home("group.xml"), kWriter, kSharedGroup, 0640);
         return t.home("group.xml");
       },
       {},
       kWritten,
       [](Tree&, const std::string& path, const struct stat&) {
         EXPECT_EQ(statusOf(path).st_gid, kSharedGroup);
         EXPECT_EQ(statusOf(path).st_mode & 07777, 0640u);
       }},
      {"another user's group-writable file",
       [](Tree& t) {
         makeFile(t.home("theirs.xml"), kOther, kSharedGroup, 0664);
         return t.home("theirs.xml");
       },
       {},
       kWritten,
       [](Tree&, const std::string& path, const struct stat& before) {
         const struct stat after = statusOf(path);
         EXPECT_EQ(after.st_ino, before.st_ino);
         EXPECT_EQ(after.st_uid, kOther);
         EXPECT_EQ(after.st_gid, kSharedGroup);
         EXPECT_EQ(after.st_mode & 07777, 0664u);
       }},
      {"a writable file in a directory the writer may not write",
       [](Tree& t) {
         makeFile(t.others("open.xml"), kOther, kOther, 0666);
         return t.others("open.xml");
       },
       {},
       kWritten,
       [](Tree&, const std::string& path, const struct stat& before) {
         EXPECT_EQ(statusOf(path).st_ino, before.st_ino);
         EXPECT_EQ(statusOf(path).st_uid, kOther);
       }},
      {"another user's 0666 file in a sticky directory",
       [](Tree& t) {
         makeFile(t.sticky("open.xml"), kOther, kOther, 0666);
         return t.sticky("open.xml");
       },
       {},
       kWritten,
       [](Tree&, const std::string& path, const struct stat& before) {
         EXPECT_EQ(statusOf(path).st_ino, before.st_ino);
         EXPECT_EQ(statusOf(path).st_uid, kOther);
       }},
      {"the writer's own file in a directory nobody may write",
       [](Tree& t) {
         makeFile(t.readOnly("own.xml"), kWriter, kWriter, 0644);
         return t.readOnly("own.xml");
       },
       {},
       kWritten,
       [](Tree&, const std::string& path, const struct stat& before) {
         EXPECT_EQ(statusOf(path).st_ino, before.st_ino);
       }},
      {"the writer's file under a second name",
       [](Tree& t) {
         makeFile(t.home("linked.xml"), kWriter, kWriter, 0644);
         EXPECT_EQ(link(t.home("linked.xml").c_str(), t.home("second.xml").c_str()), 0);
         return t.home("linked.xml");
       },
       {},
       kWritten,
       [](Tree& t, const std::string& path, const struct stat&) {
         EXPECT_EQ(statusOf(path).st_nlink, 2u);
         EXPECT_TRUE(holdsTheSave(t.home("second.xml")));
       }},
      {"root's set-group-ID file",
       [](Tree& t) {
         makeFile(t.home("setgid.xml"), kRoot, kRoot, 02755);
         return t.home("setgid.xml");
       },
       root(), kWritten,
       [](Tree&, const std::string& path, const struct stat& before) {
         EXPECT_EQ(statusOf(path).st_ino, before.st_ino);
         EXPECT_EQ(statusOf(path).st_mode & 07777, 02755u);
       }},
      {"a link to a name that does not exist yet",
       [](Tree& t) {
         EXPECT_EQ(symlink(t.home("target.xml").c_str(), t.home("link.xml").c_str()), 0);
         EXPECT_EQ(lchown(t.home("link.xml").c_str(), kWriter, kWriter), 0);
         return t.home("link.xml");
       },
       {},
       kWritten,
       [](Tree& t, const std::string& path, const struct stat&) {
         EXPECT_TRUE(S_ISLNK(statusOf(path).st_mode));
         EXPECT_TRUE(S_ISREG(statusOf(t.home("target.xml")).st_mode));
         EXPECT_TRUE(holdsTheSave(t.home("target.xml")));
       }},
      {"a full disk under the writer's own file",
       [](Tree& t) {
         makeFile(t.home("full.xml"), kWriter, kWriter, 0644, "the old text");
         return t.home("full.xml");
       },
       onAFullDisk(), kFileError,
       [](Tree&, const std::string& path, const struct stat& before) {
         EXPECT_EQ(readFile(path), "the old text");
         EXPECT_EQ(statusOf(path).st_ino, before.st_ino);
       }},
      {"a full disk under another user's file, written in place",
       [](Tree& t) {
         makeFile(t.home("theirs.xml"), kOther, kSharedGroup, 0664, "the old text");
         return t.home("theirs.xml");
       },
       onAFullDisk(), kFileError,
       [](Tree&, const std::string& path, const struct stat& before) {
         EXPECT_EQ(statusOf(path).st_ino, before.st_ino);
         EXPECT_EQ(statusOf(path).st_size, 64);  // as far as the disk took it
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tree tree;
    const std::string path = c.layOut(tree);
    struct stat before {};
    lstat(path.c_str(), &before);
    EXPECT_EQ(saveAs(c.writer, path), c.saved);
    if (c.saved == kWritten) {
      EXPECT_TRUE(holdsTheSave(path));
    }
    c.check(tree, path, before);
    for (const std::string& directory : {tree.home(), tree.others(), tree.sticky(), tree.readOnly()}) {
      EXPECT_EQ(leftOver(directory), std::vector<std::string>{}) << directory;
    }
  }
}

// A link that another user planted in a sticky directory for everyone is followed as the kernel follows it for any
// program: with the kernel's link protection on (fs.protected_symlinks), not at all, so the save cannot overwrite the
// file of the writer's that the link names.
TEST(SavedFile, ALinkAnotherUserPlantedInAStickyDirectoryIsFollowedOnlyAsTheKernelAllows) {
  const Tree tree;
  makeFile(tree.home("secret.xml"), kWriter, kWriter, 0600, "the writer's own");
  const std::string planted = tree.sticky("planted.xml");
  ASSERT_EQ(symlink(tree.home("secret.xml").c_str(), planted.c_str()), 0);
  ASSERT_EQ(lchown(planted.c_str(), kOther, kOther), 0);
  ChildProcess plainOpen([&] {
    if (setgid(kWriter) != 0 || setuid(kWriter) != 0) return 2;
    const int fd = open(planted.c_str(), O_WRONLY);
    if (fd < 0) return 1;
    close(fd);
    return 0;
  });
  const int followed = plainOpen.wait(10s).value_or(-1);
  ASSERT_TRUE(followed == 0 || followed == 1);
  if (kernelProtectsLinks()) {
    EXPECT_EQ(followed, 1) << "the kernel refuses to follow the link";
  }
  EXPECT_EQ(saveAs({}, planted), followed == 0 ? kWritten : kFileError);
  if (followed == 1) {
    EXPECT_EQ(readFile(tree.home("secret.xml")), "the writer's own");
  }
  EXPECT_TRUE(S_ISLNK(statusOf(planted).st_mode));
}

// The modes of the files in a directory, read when the disk refuses a write: from a signal handler, with system calls
// only, written to the pipe whose end is gWatchPipe as {mode, name} lines.
int gWatchPipe = -1;
const char* gWatchedDirectory = nullptr;

void reportModes(int) {
  const int directory = open(gWatchedDirectory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return;
  alignas(8) char entries[4096];
  const long length = syscall(SYS_getdents64, directory, entries, sizeof entries);
  for (long at = 0; at < length;) {
    struct Entry {
      uint64_t inode;
      int64_t offset;
      uint16_t length;
      uint8_t type;
      char name[1];
    };
    const auto* entry = reinterpret_cast<const Entry*>(entries + at);
    struct stat status {};
    if (entry->name[0] != '.' && fstatat(directory, entry->name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
      char line[300];
      int used = 0;
      for (int shift = 9; shift >= 0; shift -= 3)
        line[used++] = static_cast<char>('0' + ((status.st_mode >> shift) & 7));
      line[used++] = ' ';
      for (const char* c = entry->name; *c != '\0' && used < 298; ++c) line[used++] = *c;
      line[used++] = '\n';
      if (write(gWatchPipe, line, static_cast<size_t>(used)) < 0) break;
    }
    at += entry->length;
  }
  close(directory);
}

// While a file is written, the file being written is the writer's alone: no other user opens it to read the new
// text before it is whole, whether it replaces a file others may read or makes a new one.
TEST(SavedFile, WhileItIsWrittenTheNewTextIsReadableByItsWriterAlone) {
  const Tree tree;
  makeFile(tree.home("shared.xml"), kWriter, kWriter, 0644);
  for (const std::string& path : {tree.home("shared.xml"), tree.home("new.xml")}) {
    SCOPED_TRACE(path);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    gWatchPipe = ends[1];
    const std::string directory = tree.home();
    gWatchedDirectory = directory.c_str();
    EXPECT_EQ(saveAs(onAFullDisk(reportModes), path), kFileError);
    close(ends[1]);
    std::string lines;
    char buffer[512];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) lines.append(buffer, static_cast<size_t>(n));
    close(ends[0]);
    std::vector<std::string> written;
    for (size_t at = 0; at < lines.size();) {
      const size_t end = lines.find('\n', at);
      const std::string line = lines.substr(at, end - at);
      at = end + 1;
      if (line.substr(5) != "shared.xml") written.push_back(line);
    }
    ASSERT_EQ(written.size(), 1u) << lines;
    EXPECT_TRUE(written[0].starts_with("0600 ")) << written[0];
  }
}

}  // namespace
