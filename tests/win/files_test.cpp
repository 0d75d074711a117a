// The file system seam against Wine's file system.
#include <algorithm>
#include <functional>

#include "tests/win/win_support.h"

namespace fl {
namespace {

class FilesTest : public testing::Test {
 protected:
  Win32FileSystem files_;
  test::TempDir dir_;
};

TEST_F(FilesTest, WriteAndReadRoundTripEveryByte) {
  Bytes all(256 * 3);
  for (size_t i = 0; i < all.size(); ++i)
    all[i] = static_cast<uint8_t>(i * 7);
  const Text path = dir_ / u"data.bin";
  files_.WriteFile(path, all);
  EXPECT_EQ(files_.ReadFile(path), all);

  // Writing again replaces the whole file, also with something shorter or empty.
  files_.WriteFile(path, Bytes{1, 2, 3});
  EXPECT_EQ(files_.ReadFile(path), (Bytes{1, 2, 3}));
  files_.WriteFile(path, Bytes{});
  EXPECT_TRUE(files_.FileExists(path));
  EXPECT_TRUE(files_.ReadFile(path).empty());

  // Larger than one read or write of the system usually moves.
  Bytes big(3 * 1024 * 1024 + 5);
  for (size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<uint8_t>(i ^ (i >> 9));
  files_.WriteFile(path, big);
  EXPECT_EQ(files_.ReadFile(path), big);
}

// A part of a file: exactly what lies there, fewer bytes at the end, none past it.
TEST_F(FilesTest, ReadPartGivesTheBytesAtTheOffset) {
  Bytes all(5000);
  for (size_t i = 0; i < all.size(); ++i)
    all[i] = static_cast<uint8_t>(i * 13 + 1);
  const Text path = dir_ / u"part.bin";
  files_.WriteFile(path, all);
  const struct {
    uint64_t offset;
    size_t size, want;
  } cases[] = {{0, 64, 64},  {4096, 100, 100}, {4990, 64, 10},
               {5000, 8, 0}, {1u << 20, 8, 0}, {0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    const Bytes got = files_.ReadFilePart(path, c.offset, c.size);
    ASSERT_EQ(got.size(), c.want);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin() + std::min<size_t>(c.offset, 5000)));
  }
  EXPECT_THROW(files_.ReadFilePart(dir_ / u"missing.bin", 0, 4), SystemError);
}

TEST_F(FilesTest, FailuresCarryTheWindowsError) {
  struct Case {
    const char* label;
    Text path;
    std::vector<uint32_t> codes;  // what Windows or Wine may give
  };
  const std::vector<Case> cases = {
      {"missing file", dir_ / u"missing.txt", {ERROR_FILE_NOT_FOUND}},
      {"missing folder", dir_ / u"no\\such.txt", {ERROR_PATH_NOT_FOUND}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      files_.ReadFile(c.path);
      ADD_FAILURE() << "read did not throw";
    } catch (const SystemError& e) {
      EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), e.Code()), c.codes.end()) << e.Code();
      EXPECT_FALSE(e.Message().empty());
    }
  }
  try {
    files_.WriteFile(dir_ / u"no\\such.txt", Bytes{1});
    ADD_FAILURE() << "write did not throw";
  } catch (const SystemError& e) {
    EXPECT_EQ(e.Code(), static_cast<uint32_t>(ERROR_PATH_NOT_FOUND));
  }
  // A name cut at a NUL would be another file.
  files_.WriteFile(dir_ / u"a", Bytes{1});
  EXPECT_THROW(files_.ReadFile(dir_ / Text(u"a\0b", 3)), SystemError);
  EXPECT_FALSE(files_.FileExists(dir_ / Text(u"a\0b", 3)));
}

TEST_F(FilesTest, ExistsTellsFilesFromFolders) {
  files_.WriteFile(dir_ / u"file.txt", Bytes{'x'});
  ASSERT_TRUE(CreateDirectoryW(ToWide(dir_ / u"sub").c_str(), nullptr));
  struct Case {
    Text path;
    bool file, folder;
  };
  const std::vector<Case> cases = {
      {dir_ / u"file.txt", true, false},
      {dir_ / u"FILE.TXT", true, false},
      {dir_ / u"sub", false, true},
      {dir_ / u"sub\\", false, true},
      {dir_.path(), false, true},
      {dir_ / u"missing", false, false},
      {dir_ / u"missing\\file.txt", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.path));
    EXPECT_EQ(files_.FileExists(c.path), c.file);
    EXPECT_EQ(files_.DirectoryExists(c.path), c.folder);
  }
}

TEST_F(FilesTest, CopyKeepsOrReplacesTheTarget) {
  const Text from = dir_ / u"from.txt", to = dir_ / u"to.txt";
  files_.WriteFile(from, Bytes{'n', 'e', 'w'});
  files_.WriteFile(to, Bytes{'o', 'l', 'd'});
  EXPECT_FALSE(files_.CopyFileTo(from, to, true));
  EXPECT_EQ(files_.ReadFile(to), (Bytes{'o', 'l', 'd'}));
  EXPECT_TRUE(files_.CopyFileTo(from, to, false));
  EXPECT_EQ(files_.ReadFile(to), (Bytes{'n', 'e', 'w'}));
  EXPECT_TRUE(files_.CopyFileTo(from, dir_ / u"fresh.txt", true));
  EXPECT_EQ(files_.ReadFile(dir_ / u"fresh.txt"), (Bytes{'n', 'e', 'w'}));
  EXPECT_FALSE(files_.CopyFileTo(dir_ / u"missing.txt", dir_ / u"other.txt", false));
  EXPECT_FALSE(files_.FileExists(dir_ / u"other.txt"));
}

TEST_F(FilesTest, DeleteRemovesOnlyExistingFiles) {
  files_.WriteFile(dir_ / u"gone.txt", Bytes{1});
  EXPECT_TRUE(files_.RemoveFile(dir_ / u"gone.txt"));
  EXPECT_FALSE(files_.FileExists(dir_ / u"gone.txt"));
  EXPECT_FALSE(files_.RemoveFile(dir_ / u"gone.txt"));
}

// What the system lists, through the raw calls.
std::vector<Text> RawListing(const Text& dir) {
  std::vector<Text> names;
  WIN32_FIND_DATAW found{};
  const HANDLE find = FindFirstFileW((ToWide(dir) + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring_view name(found.cFileName);
    if (name != L"." && name != L"..") names.push_back(FromWide(name));
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return names;
}

TEST_F(FilesTest, ListDirectoryGivesEntriesInTheSystemsOrder) {
  for (const char16_t* name : {u"b.txt", u"A.txt", u"c d.ini", u".hidden"})
    files_.WriteFile(dir_ / name, Bytes{1});
  for (const char16_t* name : {u"sub", u"Zed"})
    ASSERT_TRUE(CreateDirectoryW(ToWide(dir_ / name).c_str(), nullptr));
  files_.WriteFile(dir_ / u"sub\\inner.txt", Bytes{1});

  const std::vector<DirEntry> entries = files_.ListDirectory(dir_.path());
  std::vector<Text> names;
  for (const auto& entry : entries) {
    names.push_back(entry.name);
    const bool folder = entry.name == u"sub" || entry.name == u"Zed";
    EXPECT_EQ(entry.is_directory, folder) << ToUtf8(entry.name);
  }
  EXPECT_EQ(names, RawListing(dir_.path()));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<Text>{u".hidden", u"A.txt", u"Zed", u"b.txt", u"c d.ini", u"sub"}));

  // A trailing backslash names the same folder.
  EXPECT_EQ(files_.ListDirectory(dir_.path() + u"\\").size(), entries.size());
  // An empty folder lists nothing; a missing one is an error.
  EXPECT_TRUE(files_.ListDirectory(dir_ / u"Zed").empty());
  EXPECT_THROW(files_.ListDirectory(dir_ / u"missing"), SystemError);
}

}  // namespace
}  // namespace fl

namespace fl {
namespace {

// What the record's file needs: its folder made, written under another name and renamed
// over the old one, and folders removed only once empty.
TEST(FilesRecord, MakeRenameAndRemoveEmptyFolders) {
  test::TempDir dir;
  Win32FileSystem files;
  const Text deep = dir / u"a\\b\\c";
  EXPECT_TRUE(files.MakeDirectory(deep + u"\\"));
  EXPECT_TRUE(files.DirectoryExists(deep));
  EXPECT_TRUE(files.MakeDirectory(deep));  // there already
  files.WriteFile(deep + u"\\state", Bytes{'o', 'l', 'd'});
  files.WriteFile(deep + u"\\state.part", Bytes{'n', 'e', 'w'});
  EXPECT_TRUE(files.RenameFile(deep + u"\\state.part", deep + u"\\state"));
  EXPECT_EQ(files.ReadFile(deep + u"\\state"), (Bytes{'n', 'e', 'w'}));
  EXPECT_FALSE(files.FileExists(deep + u"\\state.part"));
  EXPECT_FALSE(files.RenameFile(deep + u"\\missing", deep + u"\\state"));
  EXPECT_FALSE(files.RemoveEmptyDirectory(deep));  // holds the file
  EXPECT_TRUE(files.DirectoryExists(deep));
  EXPECT_TRUE(files.RemoveFile(deep + u"\\state"));
  EXPECT_TRUE(files.RemoveEmptyDirectory(deep));
  EXPECT_FALSE(files.DirectoryExists(deep));
  EXPECT_TRUE(files.RemoveEmptyDirectory(deep));  // gone already
  EXPECT_TRUE(files.RemoveEmptyDirectory(dir / u"a\\b"));
}

}  // namespace
}  // namespace fl

namespace fl {
namespace {

// A path of the wrong kind (a folder where a file is read or written, a file where a folder
// is wanted, also further up the path) is named in the message, with what it is.
TEST(FilesWrongKind, MessagesNameThePathAndWhatItIs) {
  Win32FileSystem files;
  test::TempDir dir;
  const Text folder = dir / u"a folder";
  const Text file = dir / u"a file";
  files.CreateFolder(folder);
  files.WriteFile(file, Bytes{1});
  const Text is_folder = u"“" + folder + u"”是文件夹，不是文件。";
  const Text is_file = u"“" + file + u"”是文件，不是文件夹。";
  struct Case {
    const char* label;
    std::function<void()> act;
    Text message;
    Text path;  // what the error carries: the path the system refused
  };
  const Case cases[] = {
      {"read a folder", [&] { files.ReadFile(folder); }, is_folder, folder},
      {"write a folder", [&] { files.WriteFile(folder, Bytes{1}); }, is_folder, folder},
      {"write below a file", [&] { files.WriteFile(file + u"\\x.txt", Bytes{1}); }, is_file,
       file + u"\\x.txt"},
      {"read below a file", [&] { files.ReadFile(file + u"\\sub\\x.txt"); }, is_file,
       file + u"\\sub\\x.txt"},
      {"folder where a file is", [&] { files.CreateFolder(file); }, is_file, file},
      {"folder below a file", [&] { files.CreateFolder(file + u"\\sub"); }, is_file, file},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      c.act();
      ADD_FAILURE() << "did not throw";
    } catch (const SystemError& e) {
      EXPECT_EQ(e.Message(), c.message);
      EXPECT_EQ(e.Path(), c.path);
      EXPECT_NE(e.Code(), 0u);
    }
  }
  // Any other failure keeps the system's text and adds the path.
  const Text missing = dir / u"missing.txt";
  try {
    files.ReadFile(missing);
    ADD_FAILURE() << "did not throw";
  } catch (const SystemError& e) {
    EXPECT_TRUE(EndsWith(e.Message(), u"（" + missing + u"）")) << ToUtf8(e.Message());
    EXPECT_EQ(e.Path(), missing);
    EXPECT_EQ(e.Code(), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
  }
  EXPECT_TRUE(files.FileExists(file));
}

}  // namespace
}  // namespace fl
