#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/os_bridge.h"
#include "sys/environment.h"
#include "sys/expansion.h"
#include "sys/settings.h"
#include "sys/status_codes.h"
#include "sys/text_helpers.h"
#include "tests/support/child_process.h"
#include "tests/support/zone_sandbox.h"

namespace {

namespace fs = std::filesystem;

class Expansion : public ::testing::Test {
 protected:
  testkit::ZoneSandbox box;
  void SetUp() override {
    box.write("home/config/environ.cfg", "[var]\nFROMFILE = $TMP/x\n[path]\nENV =\n");
    box.set_env("KVNZONE", "E:\\zone\\");
    box.set_env("TXTPATH", "E:\\a;E:\\b");
    apply();
  }
  void TearDown() override {
    sys::set_high_bytes_blank(true);
    sys::reset_environment_state();
  }
  void apply() {
    box.apply_env_here();
    sys::reset_environment_state();
  }
  std::string tmp() const { return box.tmp().string(); }
  std::string host(const fs::path& p) const { return platform::system_path(p.string()); }
};

struct Case {
  std::string text;
  std::string plain;  // expchaine
  std::string norm;   // expnorm, when it differs in more than the separators
  int status;
};

TEST_F(Expansion, FormsAndStatuses) {
  box.set_env("SELF", "a$SELF");
  box.set_env("INNER", "$TMP/in");
  box.set_env("EMPTY", "");
  apply();
  const std::string t = tmp();
  const Case cases[] = {
      {"$KVNZONE/outil12.par", "E:\\zone\\/outil12.par", "E:\\zone\\outil12.par", 0},
      {"$(KVNZONE)x", "E:\\zone\\x", "E:\\zone\\x", 0},
      {"${KVNZONE}x", "E:\\zone\\x", "E:\\zone\\x", 0},
      {"$KVNZONEx", "Undefined_KVNZONEx", "Undefined_KVNZONEx", sys::kUndefinedName},
      {"a$$b", "a$b", "a$b", 0},
      {"a??b", "a?b", "a?b", 0},
      {"$NOPE/x", "Undefined_NOPE/x", "Undefined_NOPE\\x", sys::kUndefinedName},
      {"?TXT/texte.fr", "E:\\a;E:\\b/texte.fr", "E:\\a;E:\\b\\texte.fr", 0},
      {"?(TXT)", "E:\\a;E:\\b", "E:\\a;E:\\b", 0},
      {"?{TXT}y", "E:\\a;E:\\by", "E:\\a;E:\\by", 0},
      // Re-expansion of inserted values, from the process and from the environment file.
      {"$INNER", t + "/in", "", 0},
      {"$FROMFILE", t + "/x", "", 0},
      // A marker that names nothing stays, and never reads the system search path.
      {"a$/b", "a$/b", "a$\\b", 0},
      {"x$", "x$", "x$", 0},
      {"file?.txt", "file?.txt", "file?.txt", 0},
      {"dir/?", "dir/?", "dir\\?", 0},
      {"?()x", "Undefined_x", "Undefined_x", sys::kUndefinedName},
      {"a$EMPTY.b", "a.b", "a.b", 0},
      // Unclosed forms and a value that names itself.
      {"${X", "${X", "${X", sys::kBadFormat},
      {"a$(X", "a$(X", "a$(X", sys::kBadFormat},
      {"?(TXT", "?(TXT", "?(TXT", sys::kBadFormat},
      {"$SELF", "$SELF", "$SELF", sys::kBadFormat},
      // Separator runs and "." between separators.
      {"a//b", "a//b", "a\\b", 0},
      {"a\\./b", "a\\./b", "a\\b", 0},
      {"a/\\b", "a/\\b", "a\\b", 0},
      {"a/././b", "a/././b", "a\\b", 0},
      {"a/../b/.", "a/../b/.", "a\\..\\b\\.", 0},
      {"a/.b", "a/.b", "a\\.b", 0},
  };
  for (const Case& c : cases) {
    std::string plain = c.text, norm = c.text;
    EXPECT_EQ(sys::expstr_c(plain, 256), c.status) << c.text;
    EXPECT_EQ(plain, c.plain) << c.text;
    EXPECT_EQ(sys::expnam_c(norm, 256), c.status) << c.text;
    if (!c.norm.empty()) {
      EXPECT_EQ(norm, c.norm) << c.text;
    }
  }
}

TEST_F(Expansion, UndefinedSubstituteFromKvnnull) {
  box.set_env("KVNNULL", "E:\\null\\$");
  apply();
  std::string s = "$NOPE/x";
  EXPECT_EQ(sys::expstr_c(s, 128), sys::kUndefinedName);
  EXPECT_EQ(s, "E:\\null\\NOPE/x");
  box.set_env("KVNNULL", "NUL");
  apply();
  s = "$NOPE/x";
  EXPECT_EQ(sys::expstr_c(s, 128), sys::kUndefinedName);
  EXPECT_EQ(s, "NUL/x");
}

TEST_F(Expansion, RoomAndFixedFieldBuffers) {
  // The result may use length - 1 characters; anything longer leaves the buffer as it was.
  std::string s = "$KVNZONE";  // 8 characters of value
  EXPECT_EQ(sys::expstr_c(s, 9), 0);
  EXPECT_EQ(s, "E:\\zone\\");
  s = "$KVNZONE";
  EXPECT_EQ(sys::expstr_c(s, 8), sys::kTooLong);
  EXPECT_EQ(s, "$KVNZONE");
  s = "abcdef";
  EXPECT_EQ(sys::expstr_c(s, 6), sys::kTooLong);

  char fixed[24];
  int status = 1;
  sys::expnam("$KVNZONE/a//b   ", fixed, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(std::string(fixed, sizeof fixed), "E:\\zone\\a\\b" + std::string(13, ' '));
  sys::expstr(std::string(30, 'x'), fixed, status);
  EXPECT_EQ(status, sys::kTooLong);
  std::string unclosed = "${X" + std::string(21, ' ');
  std::copy(unclosed.begin(), unclosed.end(), fixed);
  sys::expchaine(fixed, status);
  EXPECT_EQ(status, sys::kBadFormat);
  EXPECT_EQ(std::string(fixed, sizeof fixed), unclosed);

  char cbuf[16] = "a//b";
  EXPECT_EQ(sys::expnam_c(cbuf, sizeof cbuf), 0);
  EXPECT_STREQ(cbuf, "a\\b");
  char full[8] = "abcdefg";  // size - 1 characters: too long for expnam_c
  EXPECT_EQ(sys::expnam_c(full, sizeof full), sys::kNameTooLong);
  std::string name(127, 'n');
  EXPECT_EQ(sys::expand_name(name), sys::kNameTooLong);
  name = "$KVNZONE/x";
  EXPECT_EQ(sys::expand_name(name), 0);
  EXPECT_EQ(name, "E:\\zone\\x");
}

TEST_F(Expansion, HighBytesFollowTheProgramSetting) {
  std::string s = "name\xe9";
  sys::set_high_bytes_blank(true);
  EXPECT_EQ(sys::expstr_c(s, 64), 0);
  EXPECT_EQ(s, "name");
  s = "name\xe9";
  sys::set_high_bytes_blank(false);
  EXPECT_EQ(sys::expstr_c(s, 64), 0);
  EXPECT_EQ(s, "name\xe9");
}

TEST_F(Expansion, WarningTexts) {
  struct W {
    const char* text;
    int size;
    const char* err;
  } cases[] = {
      {"$NOPE", 64, "Undefined variable : '$NOPE'\n"},
      {"?NOPE/x", 64, "Undefined path : '?NOPE'\n"},
      {"?TXT", 6, " expchaine(?TXT) : buffer too small !\n"},
      {"abcd$$", 5, " expchaine(abcd$$) : buffer too small !\n"},
      {"$KVNZONE", 4, ""},  // a variable too long for the room is only traced
  };
  for (const W& w : cases) {
    auto r = testkit::run_in_child([&] {
      std::string s = w.text;
      std::printf("%d", sys::expstr_c(s, w.size));
    });
    EXPECT_EQ(r.err, w.err) << w.text;
  }
  // A long text is shown by its first 80 characters.
  auto r = testkit::run_in_child([] {
    std::string s = std::string(90, 'a') + "??";
    sys::expstr_c(s, 91);
  });
  EXPECT_EQ(r.err, " expchaine(" + std::string(80, 'a') + "...) : buffer too small !\n");
}

class Resolution : public Expansion {
 protected:
  void SetUp() override {
    Expansion::SetUp();
    fs::create_directories(box.root() / "a");
    fs::create_directories(box.root() / "b");
    a = host(box.root() / "a");
    b = host(box.root() / "b");
    box.set_env("TXTPATH", a + ";" + b);
    apply();
  }
  std::string a, b;
};

TEST_F(Resolution, SearchesThePathList) {
  box.write("b/texte.fr", "");
  std::string s = "?TXT/texte.fr";
  EXPECT_EQ(sys::rechfic_c(s, 256), 0);
  EXPECT_EQ(s, b + "\\texte.fr");
  char fixed[200];
  int status = 1;
  sys::rechfic("?TXT/TEXTE.FR", fixed, status);  // found without regard to case
  EXPECT_EQ(status, 0);
  EXPECT_EQ(std::string(sys::trimmed(std::string_view(fixed, sizeof fixed))), b + "\\TEXTE.FR");

  // Missing everywhere: the first directory's candidate.
  s = "?TXT/nothing.fr";
  EXPECT_EQ(sys::rechfic_c(s, 256), sys::kFileMissing);
  EXPECT_EQ(s, a + "\\nothing.fr");
  // A '?' path in an inner component, a directory after it.
  fs::create_directories(box.root() / "b" / "sub");
  box.write("b/sub/f.dat", "");
  s = "?TXT/sub/f.dat";
  EXPECT_EQ(sys::rechfic_c(s, 256), 0);
  EXPECT_EQ(s, b + "\\sub\\f.dat");
}

TEST_F(Resolution, PlainNamesAndErrors) {
  box.write("a/plain.txt", "");
  std::string s = a + "//plain.txt";
  EXPECT_EQ(sys::rechfic_c(s, 256), 0);
  EXPECT_EQ(s, a + "\\plain.txt");
  s = a + "/missing.txt";
  EXPECT_EQ(sys::rechfic_c(s, 256), sys::kFileMissing);
  EXPECT_EQ(s, a + "\\missing.txt");

  s = "dir/?TXT";
  EXPECT_EQ(sys::rechfic_c(s, 256), sys::kNoNameAfterPath);
  char fixed[64];
  int status = 0;
  sys::rechfic("dir/?TXT", fixed, status);  // the fixed-field form expands it as a name
  EXPECT_EQ(status, sys::kFileMissing);

  // Without a '?' path the name goes through expnam_c, which refuses a name of size - 1
  // characters or more.
  s = a.substr(0, 15);
  EXPECT_EQ(sys::rechfic_c(s, 16), sys::kNameTooLong);
  s = a.substr(0, 15);
  EXPECT_EQ(sys::rechfic_c(s, 17), sys::kFileMissing);

  // An undefined variable in the file name: kUndefinedName without a search.
  s = "?TXT/$NOPE";
  EXPECT_EQ(sys::rechfic_c(s, 256), sys::kUndefinedName);
  s = std::string(382, 'x');
  EXPECT_EQ(sys::rechfic_c(s, 1024), sys::kNameTooLong);
  sys::rechfic(std::string(384, 'x'), fixed, status);
  EXPECT_EQ(status, sys::kNameTooLong);

  // A candidate that does not fit.
  std::string name = "texte.fr";
  sys::rechpath("?TXT", name, status, static_cast<int>(a.size()) + 5);
  EXPECT_EQ(status, sys::kTooLong);
  // An empty list: the name as expanded, kFileMissing.
  box.set_env("EMPTYPATH", "");
  apply();
  name = "x//y";
  sys::rechpath("?EMPTY", name, status, 64);
  EXPECT_EQ(status, sys::kFileMissing);
  EXPECT_EQ(name, "x\\y");
}

}  // namespace
