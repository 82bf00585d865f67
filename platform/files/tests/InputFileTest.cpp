// Opening what a story names: only regular files are read, a pipe never blocks, and no file
// yields more than the size it had when it was opened.

#include "platform/files/InputFile.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/common/Errors.h"
#include "tests/fixtures/PictureFixtures.h"

namespace {

namespace fs = std::filesystem;

class InputFileTest : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return folder_.File(name); }
  fixtures::TScratchFolder folder_;
};

TEST_F(InputFileTest, DescribesWhatIsThereWhenItIsNoFile) {
  fixtures::WriteFile(Path("file.bmp"), {1, 2, 3});
  fs::create_directory(Path("folder.bmp"));
  ASSERT_EQ(::mkfifo(Path("pipe.bmp").c_str(), 0600), 0);
  fs::create_symlink("gone.bmp", Path("broken.bmp"));
  fs::create_symlink("self.bmp", Path("self.bmp"));
  fs::create_symlink("file.bmp", Path("link.bmp"));
  fs::create_symlink("folder.bmp", Path("link-to-folder.bmp"));
  // A socket's path is limited to about a hundred bytes, so it is made under a short name.
  const std::string socketPath = "/tmp/morvi-input-" + std::to_string(::getpid()) + ".sock";
  const int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  const struct {
    std::string path, described;
  } cases[] = {
      {Path("file.bmp"), ""},
      {Path("link.bmp"), ""},
      {Path("missing.bmp"), ""},
      {Path("missing/deeper.bmp"), ""},
      {Path("folder.bmp"), "is a folder, not a file"},
      {Path("link-to-folder.bmp"), "is a folder, not a file"},
      {Path("pipe.bmp"), "is a named pipe, not a file"},
      {"/dev/null", "is a device, not a file"},
      {socketPath, "is a socket, not a file"},
      {Path("broken.bmp"), "is a symbolic link to \"gone.bmp\", which does not exist"},
      {Path("self.bmp"), "is a symbolic link that leads round in a circle"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::DescribeNonFile(c.path), c.described) << c.path;
  ::close(socketFd);
  ::unlink(socketPath.c_str());
}

TEST_F(InputFileTest, ReadsARegularFileWhole) {
  std::vector<uint8_t> bytes(100000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  fixtures::WriteFile(Path("data"), bytes);
  platform::TInputFile file(Path("data"), {"open: ", "read: "});
  EXPECT_EQ(file.Size(), bytes.size());
  EXPECT_EQ(file.ReadAll(), bytes);
}

TEST_F(InputFileTest, RefusesWhatIsNoRegularFileAndWhatHoldsMoreThanItsSize) {
  fs::create_directory(Path("folder"));
  // Opening a pipe that no writer has opened would wait for one without end.
  ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
  // A socket cannot be opened at all; the system's reason ("No such device or address") would
  // say nothing of what it is.
  const std::string socketPath = "/tmp/morvi-open-" + std::to_string(::getpid()) + ".sock";
  const int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  fs::create_symlink("loop", Path("loop"));
  fs::create_symlink("gone", Path("broken"));
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {Path("missing"), "open: No such file or directory"},
      {Path("folder"), "open: not a file"},
      {Path("pipe"), "open: not a file"},
      {"/dev/zero", "open: not a file"},
      {socketPath, "open: it is a socket, not a file"},
      {Path("loop"), "open: it is a symbolic link that leads round in a circle"},
      {Path("broken"), "open: it is a symbolic link to \"gone\", which does not exist"},
      // The system says 0 bytes and then reads on, for gigabytes in pagemap's case.
      {"/proc/self/pagemap",
       "read: it holds more than the 0 bytes its size says, like the system's files under /proc "
       "whose size is not known in advance; such a file is not read"},
      {"/proc/self/status", "read: it holds more than the 0 bytes its size says"},
  };
  for (const auto& c : cases) {
    try {
      platform::TInputFile file(c.path, {"open: ", "read: "});
      file.ReadAll();
      ADD_FAILURE() << c.path << " was read";
    } catch (const platform::EInOutError& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message) << c.path;
    }
  }
  ::close(socketFd);
  ::unlink(socketPath.c_str());
}

TEST(BytesInWords, NamesWholeMebibytes) {
  EXPECT_EQ(platform::BytesInWords(16 << 20), "16777216 bytes (16 MiB)");
  EXPECT_EQ(platform::BytesInWords(100), "100 bytes");
  EXPECT_EQ(platform::BytesInWords((1 << 20) + 1), "1048577 bytes");
}

}  // namespace
