// The program's texts are English: no Cyrillic letter is left in the sources
// of the windows (every forms and views folder of the source tree) nor in the
// message files of the data folder.
#include <gtest/gtest.h>

#include <QString>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qw {
namespace {

namespace fs = std::filesystem;

// the lines of a file that hold a Cyrillic letter, as "path:line: text"
std::vector<std::string> CyrillicLines(const fs::path& file) {
  std::vector<std::string> r;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    const QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    for (QChar c : text)
      if (c.script() == QChar::Script_Cyrillic) {
        r.push_back(file.string() + ":" + std::to_string(n) + ": " + line);
        break;
      }
  }
  return r;
}

bool IsWindowFolder(const fs::path& p) {
  const std::string name = p.filename().string();
  return name == "forms" || name == "views";
}

TEST(EnglishTexts, NoCyrillicLetterInTheWindowsSourcesOrTheMessageFiles) {
  const fs::path root = QW_SOURCE_ROOT;
  ASSERT_TRUE(fs::is_directory(root / "data")) << root;
  std::vector<fs::path> files = {root / "data" / "qw.rsc", root / "data" / "GraphRes.rsc"};
  for (const fs::path& f : files) ASSERT_TRUE(fs::is_regular_file(f)) << f;
  // the forms and views folders of the libraries and programs (not the tests,
  // which may hold old Cyrillic file texts that the reader still takes)
  int folders = 0;
  for (const fs::directory_entry& top : fs::directory_iterator(root)) {
    const std::string name = top.path().filename().string();
    if (!top.is_directory() || name == "tests" || name == "build" || name.rfind("build", 0) == 0 || name[0] == '.')
      continue;
    for (auto it = fs::recursive_directory_iterator(top.path()); it != fs::recursive_directory_iterator(); ++it) {
      if (!it->is_directory() || !IsWindowFolder(it->path())) continue;
      ++folders;
      for (auto f = fs::recursive_directory_iterator(it->path()); f != fs::recursive_directory_iterator(); ++f) {
        const std::string ext = f->path().extension().string();
        if (f->is_regular_file() && (ext == ".cpp" || ext == ".h")) files.push_back(f->path());
      }
    }
  }
  // the windows of results, input, app, graphics and the rest are all seen
  EXPECT_GE(folders, 8);
  std::ostringstream found;
  for (const fs::path& f : files)
    for (const std::string& l : CyrillicLines(f)) found << l << "\n";
  EXPECT_TRUE(found.str().empty()) << found.str();
}

// the scan itself finds a Cyrillic caption (it would pass on any tree otherwise)
TEST(EnglishTexts, TheScanFindsACyrillicCaption) {
  const fs::path f = fs::temp_directory_path() / "qw_english_texts_probe.cpp";
  {
    std::ofstream out(f, std::ios::binary);
    out << "label->setText(\"Window\");\n"
        << "label->setText(QString::fromUtf8(\"\xD0\xA1\xD0\xBB\xD0\xB5\xD0\xB4\xD0\xB8\xD1\x82\xD1\x8C\"));\n";
  }
  const std::vector<std::string> lines = CyrillicLines(f);
  fs::remove(f);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(":2: "), std::string::npos);
}

}  // namespace
}  // namespace qw
