/*
 * Checks the message store, which holds configuration files as sections of text entries. Loading
 * strips comments, evaluates conditions against the environment and either fills a new store or
 * merges into a given one. A redefinition there keeps the older text in the pool and may refer to
 * it, and get_parameter follows such references when it builds a value. Entries also remember the
 * file and line they came from, which message_origin reports and store_messages uses to decide
 * what goes back to a file. Loads that end the process run in a child, where the exit status and
 * error text can be compared.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/os_bridge.h"
#include "sys/environment.h"
#include "sys/messages.h"
#include "sys/reports.h"
#include "tests/support/child_process.h"
#include "tests/support/zone_sandbox.h"

namespace {

namespace fs = std::filesystem;

// A test puts its main store into the member, and TearDown frees it. Merging returns the same
// pointer it was given, so such a load must not be paired with a second free. The member starts as
// null for the tests that load nothing into it.
class Messages : public ::testing::Test {
 protected:
  testkit::ZoneSandbox box;
  sys::MessageStore* store = nullptr;

  void SetUp() override {
    box.write("home/config/environ.cfg", "[var]\n[path]\nENV =\n");
    // The blank inside the value matters: the condition tests compare against the whole of it and
    // against its first word.
    box.set_env("COLOR", "abc def");
    box.apply_env_here();
    // Comes last, so that the environment is read anew from the sandbox's configuration and
    // variables at its next use.
    sys::reset_environment_state();
  }
  void TearDown() override {
    sys::free_messages(store);
    sys::reset_environment_state();
  }
  // Writes a file into the zone and gives its system name.
  std::string file(const std::string& name, const std::string& bytes) {
    box.write("zone/" + name, bytes);
    return platform::system_path((box.zone() / name).string());
  }
  std::string param(const char* section, const char* key) {
    auto v = sys::get_parameter(store, sys::find_section(store, section), key);
    return v ? *v : "<none>";
  }
};

TEST_F(Messages, NewStoresAppendMergesRedefine) {
  std::string f1 = file("one.cfg", "[var]\r\nA = 1\r\nA = 2\r\n[path]\r\nPATH = E:\\base\r\n");
  store = sys::load_messages(nullptr, f1);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(param("var", "A"), "1");  // the first entry wins within a new store
  // The second A did not win, but it is still stored as an entry of its own.
  EXPECT_EQ(sys::message_count(store, 0), 2);

  // Merging into an existing store works the other way round from a new one: the later definition
  // wins, and "+" stands for the value the key had so far.
  EXPECT_EQ(sys::load_messages(store, file("two.cfg", "[var]\nA = 2\n[path]\nPATH = +;E:\\more\n")), store);
  EXPECT_EQ(param("var", "A"), "2");
  EXPECT_EQ(param("path", "PATH"), "E:\\base;E:\\more");
  // The blanks before PATH do not hide that it is the same key, and a section unknown to the store
  // is appended as the third.
  sys::load_messages(store, file("three.cfg", "[path]\n  PATH = +;D:\\x\n[new]\nK=v\n"));
  EXPECT_EQ(param("path", "PATH"), "E:\\base;E:\\more;D:\\x");
  EXPECT_EQ(param("new", "K"), "v");
  EXPECT_EQ(sys::section_count(store), 3);

  // The stored text keeps the reference to the replaced definition.
  std::string stored = sys::get_message(store, 1, 0);
  // The "+" was replaced by a reference of eight hex digits to the older text. Its digits depend
  // on where that text lies, so just the prefix and the length are compared.
  EXPECT_EQ(stored.substr(0, 9), "PATH = +(");
  EXPECT_EQ(stored.size(), std::string("PATH = +(XXXXXXXX);D:\\x").size());

  // A missing file changes nothing and says nothing.
  EXPECT_EQ(sys::load_messages(store, file("x", "") + "nothing"), store);
  EXPECT_EQ(sys::load_messages(nullptr, f1 + ".none"), nullptr);
}

TEST_F(Messages, LinesCommentsAndSections) {
  std::string long_value(300, 'v');
  store = sys::load_messages(nullptr, file("m.cfg",
                                           "ignored before any section\n"
                                           "[" + std::string(40, 's') + "]\n"
                                           "  kept as read   # comment\n"
                                           "A = 1++2\n"
                                           "B = x##y#cut\n"
                                           "C = has # comment\n"
                                           "//not a directive\n"
                                           "   \t  \n"
                                           "# only a comment\n"
                                           "LONG = " + long_value + "\n"
                                           "[second] trailing text\n"
                                           "plain\n"));
  ASSERT_NE(store, nullptr);
  // Names of sections are cut to 31 characters, and lookups further down have to use the cut name.
  EXPECT_EQ(std::string(sys::section_name(store, 0)), std::string(31, 's'));
  EXPECT_EQ(sys::find_section(store, "second"), 1);
  EXPECT_EQ(sys::section_name(store, 2), nullptr);
  // Leading blanks belong to the text; those between the text and a comment go away with the
  // comment.
  EXPECT_STREQ(sys::get_message(store, 0, 0), "  kept as read");
  // The stored text keeps the doubled sign. It becomes a single "+" when the value is looked up,
  // as the next line shows.
  EXPECT_STREQ(sys::get_message(store, 0, 1), "A = 1++2");
  EXPECT_EQ(param(std::string(31, 's').c_str(), "A"), "1+2");
  // "##" gives a literal "#", while the single one after y starts a comment, so x##y#cut ends up
  // as x#y.
  EXPECT_EQ(param(std::string(31, 's').c_str(), "B"), "x#y");
  EXPECT_EQ(param(std::string(31, 's').c_str(), "C"), "has");
  // Index 4 follows "kept as read", A, B and C, so the text before the first section took no
  // place.
  EXPECT_STREQ(sys::get_message(store, 0, 4), "//not a directive");
  EXPECT_EQ(param(std::string(31, 's').c_str(), "LONG"), long_value);  // no line splitting
  EXPECT_STREQ(sys::get_message(store, 1, 0), "plain");
  EXPECT_EQ(sys::get_message(store, 1, 1), nullptr);
  EXPECT_EQ(sys::get_message(store, 5, 0), nullptr);
}

// The first definition wins in a new store, so reading both branches of an /if would show up: R2
// would come out as "defined" rather than "undefined".
TEST_F(Messages, Conditions) {
  store = sys::load_messages(nullptr, file("c.cfg",
                                           "[s]\n"
                                           "/if COLOR\nR1 = defined\n/else\nR1 = undefined\n/endif\n"
                                           "/if NOPE\nR2 = defined\n/else\nR2 = undefined\n/endif\n"
                                           "/if COLOR == abc def\nR3 = equal\n/endif\n"
                                           "/if (COLOR != abc)\nR4 = differs\n/endif\n"
                                           "/if {COLOR == abc}\nR5 = wrong\n/else\nR5 = else\n/endif\n"
                                           "/if NOPE\n  /if COLOR\n  R6 = nested\n  /else\n  /endif\n"
                                           "/else\nR6 = outer else\n/endif\n"
                                           "/if COLOR # comment\nR7 = comment\n/endif\n"));
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(param("s", "R1"), "defined");
  EXPECT_EQ(param("s", "R2"), "undefined");
  // The operand runs to the end of the line, or to the closing bracket if the condition is wrapped
  // in one, so "abc" does not equal "abc def".
  EXPECT_EQ(param("s", "R3"), "equal");
  EXPECT_EQ(param("s", "R4"), "differs");
  EXPECT_EQ(param("s", "R5"), "else");
  // The inner /if lies in a skipped block. Its /else and /endif must still be counted, or they
  // would be taken for those of the outer condition.
  EXPECT_EQ(param("s", "R6"), "outer else");
  EXPECT_EQ(param("s", "R7"), "comment");

  std::string seven, eight;
  // Seven open conditions are the deepest nesting accepted; the eighth is a load error, tested in
  // LoadErrorsAndWarnings.
  for (int i = 0; i < 7; ++i) seven += "/if COLOR\n";
  seven += "[s]\nDEEP = 7\n";
  for (int i = 0; i < 7; ++i) seven += "/endif\n";
  sys::MessageStore* deep = sys::load_messages(nullptr, file("seven.cfg", seven));
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(*sys::get_parameter(deep, 0, "DEEP"), "7");
  sys::free_messages(deep);
}

TEST_F(Messages, LoadErrorsAndWarnings) {
  std::string eight;
  // The error comes on reading the eighth line, before the missing /endif lines could be noticed
  // at the end of the file.
  for (int i = 0; i < 8; ++i) eight += "/if COLOR\n";
  struct Case {
    std::string name, text, err;
  } cases[] = {
      {"eight", eight, "too many nested conditions: /if COLOR"},
      {"else", "[s]\n/else\n", "line 2 : '/else' without '/if'"},
      {"endif", "\n/endif\n", "line 2 : '/endif' without '/if'"},
      {"keyword", "/define X\n", "line 1 : Unknown keyword : '/define X'"},
      {"operator", "/if COLOR = x\n", "line 1 : invalid condition: /if COLOR = x"},
      {"open", "[s]\n/if COLOR\nA=1\n", "line -1 : '/if' without '/endif' at end of file."},
      {"skipping", "[s]\n/if NOPE\nA=1\n", "line 3 : '/if' without '/endif'"},
  };
  // A block still open at the end of the file is reported in two ways: with line -1 if it was
  // being read, and with the number of the last line if it was being skipped.
  for (const Case& c : cases) {
    std::string f = file(c.name + ".cfg", c.text);
    auto r = testkit::run_in_child([&] { sys::load_messages(nullptr, f); });
    EXPECT_EQ(r.status, 255) << c.name;
    std::string want = "load_messages: file '" + f + "', ";
    // The table leaves out the line number for this case, so it is added here.
    if (c.name == "eight") want += "line 8 : ";
    EXPECT_EQ(r.err, want + c.err + "\n") << c.name;
  }

  // An undefined variable compared: a warning, and the block is skipped.
  std::string f = file("warn.cfg", "[s]\n/if NOPE == 1\nA = 1\n/endif\nB = 2\n");
  auto r = testkit::run_in_child([&] {
    sys::MessageStore* s = sys::load_messages(nullptr, f);
    // The "-" marks a key that was not stored. B after the /endif shows that loading went on after
    // the warning.
    std::printf("%s|%s", sys::get_parameter(s, 0, "A").value_or("-").c_str(),
                sys::get_parameter(s, 0, "B").value_or("-").c_str());
  });
  EXPECT_EQ(r.out, "-|2");
  EXPECT_EQ(r.err, "load_messages: file '" + f + "' line 2, unknown variable : /if NOPE == 1\n\n");

  // Merging a line that is no parameter: the warning, then the load error.
  std::string base = file("base.cfg", "[s]\nA = 1\n");
  std::string bad = file("bad.cfg", "[s]\njust text\n");
  // The inner call loads base.cfg first, and bad.cfg is then merged into its store. A line without
  // "=" is accepted in a new store, as "plain" above shows, but here it meets a section that
  // already exists.
  r = testkit::run_in_child([&] { sys::load_messages(sys::load_messages(nullptr, base), bad); });
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "load_messages: file '" + bad + "', trying to modify a non-parameter message: [s] just text\n\n" +
                       "load_messages: file '" + bad + "', line 0 : Error loading file.\n");

  // A file that exists but cannot be read.
  fs::create_directories(box.zone() / "dir.cfg");
  std::string dir = platform::system_path((box.zone() / "dir.cfg").string());
  r = testkit::run_in_child([&] { sys::load_messages(nullptr, dir); });
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "load_messages: file '" + dir + "', line 0 : Error opening file - currently used?\n");
}

TEST_F(Messages, ProgramEntriesMaskingAndOrigins) {
  std::string f = file("o.cfg", "[s]\nA = 1\nmsg zero\n");
  store = sys::load_messages(nullptr, f);
  int s = sys::find_section(store, "s");
  // A setting made by the program follows the same rule as a merged file: "+" brings in the old
  // value 1, giving "1;2".
  EXPECT_EQ(sys::set_parameter(store, s, "A = +;2"), 0);
  EXPECT_EQ(sys::set_parameter(store, s, "NEW = n"), 0);
  EXPECT_EQ(param("s", "A"), "1;2");
  EXPECT_EQ(param("s", "NEW"), "n");
  auto r = testkit::run_in_child([&] { std::printf("%d", sys::set_parameter(store, s, "no equals")); });
  EXPECT_EQ(r.out, "-1");
  EXPECT_EQ(r.err, "set_parameter : The program is trying to modify a non-parameter message: [s] no equals\n\n");

  std::string origin;
  const char* entry = nullptr;
  // The entry handed back points at the text inside the store, which message_origin needs because
  // it works from the address, not the wording.
  sys::find_parameter(store, s, "NEW", &entry);
  EXPECT_EQ(sys::message_origin(origin, store, entry), 0);
  EXPECT_EQ(origin, "set by program");
  EXPECT_EQ(sys::message_origin(origin, store, sys::get_message(store, s, 1) + 3), 0);
  EXPECT_EQ(origin, "from '" + f + "' line 3");
  std::string outside = "x";
  // Text from elsewhere is refused, and the origin left by the previous call is cleared rather
  // than kept.
  EXPECT_EQ(sys::message_origin(origin, store, outside.c_str()), -1);
  EXPECT_EQ(origin, "");

  // Masking hides the key and every older definition of it.
  EXPECT_EQ(sys::mask_parameter(store, s, " A = whatever"), 0);
  EXPECT_EQ(param("s", "A"), "<none>");
  // A masked entry reads as an empty string, not null, and keeps its place, so the indices of the
  // entries after it do not shift.
  EXPECT_STREQ(sys::get_message(store, s, 0), "");
  // An unknown key gives -2 and an unknown section -1.
  EXPECT_EQ(sys::mask_parameter(store, s, "ZZ"), -2);
  EXPECT_EQ(sys::mask_parameter(store, 9, "A"), -1);

  // set_message pads a short section with "undefined message".
  EXPECT_EQ(sys::set_message(store, s, 5, "five"), 0);
  EXPECT_STREQ(sys::get_message(store, s, 3), "undefined message");
  EXPECT_STREQ(sys::get_message(store, s, 5), "five");
  EXPECT_EQ(sys::set_message(store, s, 1, "one"), 0);
  EXPECT_STREQ(sys::get_message(store, s, 1), "one");
  EXPECT_EQ(sys::add_message(store, 7, "x", -1, 0), -1);

  // The call returns the mode that was set before, so this pair also leaves the mode at 1 again.
  EXPECT_EQ(sys::parameter_mode(0), 1);
  EXPECT_EQ(sys::parameter_mode(1), 0);
}

TEST_F(Messages, LineNumbersPastSixteenBits) {
  std::string text = "[s]\n";
  for (int i = 2; i < 70000; ++i) text += "#\n";
  text += "K = v\n";
  std::string f = file("big.cfg", text);
  store = sys::load_messages(nullptr, f);
  const char* entry = nullptr;
  sys::find_parameter(store, 0, "K", &entry);
  std::string origin;
  sys::message_origin(origin, store, entry);
  EXPECT_EQ(origin, "from '" + f + "' line 70000");
}

TEST_F(Messages, ReferencesThatLeadNowhereStayText) {
  // The pool holds the file name first, then each entry's 16-byte head and text.
  std::string name = file("r.cfg", "");
  // The name and its terminating zero are rounded up to a multiple of 4, then the head is added. A
  // name of 20 characters takes 24 bytes, so the first text would start at 40. Any change to the
  // pool's layout has to be repeated here.
  int first_text = static_cast<int>((name.size() + 1 + 3) / 4 * 4) + 16;
  char self[16], inside[16], beyond[16];
  // A refers to its own text, B to offset 0, where the file name lies instead of an entry, and C
  // to a place far past the end of the pool.
  std::snprintf(self, sizeof self, "+(%08X)", first_text);
  std::snprintf(inside, sizeof inside, "+(%08X)", 0);
  std::snprintf(beyond, sizeof beyond, "+(%08X)", 0x7ffffff0);
  file("r.cfg", std::string("[s]\nA = ") + self + "\nB = " + inside + "\nC = " + beyond + "x\n");
  store = sys::load_messages(nullptr, name);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(param("s", "A"), self);  // followed 32 deep, then left as it is
  EXPECT_EQ(param("s", "B"), inside);
  // Adding 1 to the array skips its "+", so the expected value is $(KVNNULL)(7FFFFFF0)x.
  EXPECT_EQ(param("s", "C"), std::string("$(KVNNULL)") + (beyond + 1) + "x");
}

TEST_F(Messages, DoublingRedefinitionsStayBounded) {
  std::string chain = "[s]\n";
  for (int i = 0; i < 30; ++i) chain += "A = +;+\n";
  // The start value needs a file of its own: within a new store the first definition would win and
  // the chain would not build on it.
  store = sys::load_messages(nullptr, file("a.cfg", "[s]\nA = x\n"));
  sys::load_messages(store, file("b.cfg", chain));
  // 2^30 copies of x without the bound on a resolved value.
  std::string v = param("s", "A");
  // Each definition holds the one before it twice, so lengths run 1, 3, 7 and so on, up to 2^31 -
  // 1 after thirty. The range checks that expansion went far and then stopped, and the start
  // checks that real copies were made.
  EXPECT_GT(v.size(), 60000u);
  EXPECT_LT(v.size(), 200000u);
  EXPECT_EQ(v.substr(0, 4), "x;x;");
}

TEST_F(Messages, StoreWritesBackThroughARename) {
  std::string f = file("env.cfg", "[var]\nA = 1\nB = 2\n[path]\nP = E:\\x\n[empty]\n");
  std::string other = file("other.cfg", "[var]\nA = +;3\nC = other\n");
  store = sys::load_messages(nullptr, f);
  sys::load_messages(store, other);
  int var = sys::find_section(store, "var");
  sys::set_parameter(store, var, "D = +;$(X) (d)");
  // Settings made while the mode is 0 are usable in the store but are not parameters, so
  // store_messages leaves HIDDEN out.
  sys::parameter_mode(0);
  sys::set_parameter(store, var, "HIDDEN = 1");
  sys::parameter_mode(1);
  sys::mask_parameter(store, var, "B");

  EXPECT_EQ(sys::store_messages(store, f), 0);
  // A's newest definition came from other.cfg, so the one from f is written; B is masked;
  // C came from elsewhere; HIDDEN is no parameter.
  EXPECT_EQ(box.read("zone/env.cfg"), "[var]\r\nA = 1\r\nD = +;$(X) (d)\r\n[path]\r\nP = E:\\x\r\n");
  std::string origin;
  // The index in the store is unchanged, but saving gave D a new origin: it is now the third line
  // of the file just written, after the section line and A.
  sys::message_origin(origin, store, sys::get_message(store, var, 3));
  EXPECT_EQ(origin, "from '" + f + "' line 3");

  std::string all = platform::system_path((box.zone() / "all.cfg").string());
  // This form writes the whole store whatever the origin of an entry: the masked B, HIDDEN and the
  // section without entries are all there. A's inner reference goes out as a plain "+" again.
  EXPECT_EQ(sys::store_messages_as(store, all), 0);
  EXPECT_EQ(box.read("zone/all.cfg"),
            "[var]\r\nA = +;3\r\nB = 2\r\nC = other\r\nD = +;$(X) (d)\r\nHIDDEN = 1\r\n[path]\r\nP = E:\\x\r\n[empty]\r\n");
  // The text is written to a temporary file and renamed over the target; none may stay behind.
  for (const auto& e : fs::directory_iterator(box.zone()))
    EXPECT_EQ(e.path().extension() == ".tmp", false) << e.path();
  EXPECT_EQ(sys::store_messages(nullptr, f), -1);
  // A directory that cannot take the temporary file: the fatal text, the target untouched.
  auto r = testkit::run_in_child([&] { sys::store_messages(store, f + "\\nodir\\x.cfg"); });
  EXPECT_EQ(r.status, 255);
  // The 37 characters are the fixed part of the message, up to the quote that opens the file name.
  EXPECT_EQ(r.err.substr(0, 37), "Store messages : error opening file '");
}

// Which definition of an entry goes back to its file: the program's own when it is the
// current one and a parameter; otherwise the newest unmasked one read from that file. A
// program setting that a later file replaced is not written.
TEST_F(Messages, StoreWritesTheFilesOwnDefinitionBehindOthers) {
  std::string f = file("env.cfg", "[var]\nA = 1\nB = 1\n");
  store = sys::load_messages(nullptr, f);
  int var = sys::find_section(store, "var");
  sys::set_parameter(store, var, "B = 2");
  // B now has three definitions: 1 from env.cfg, 2 from the program and 3 from later.cfg. The last
  // is current, so the program's 2 is passed over and the file gets its own 1 back.
  sys::load_messages(store, file("later.cfg", "[var]\nB = 3\n"));
  // A setting the program keeps to itself: the file keeps its own line rather than losing it.
  sys::parameter_mode(0);
  sys::set_parameter(store, var, "A = 2");
  sys::parameter_mode(1);

  EXPECT_EQ(sys::store_messages(store, f), 0);
  EXPECT_EQ(box.read("zone/env.cfg"), "[var]\r\nA = 1\r\nB = 1\r\n");
}

TEST_F(Messages, Unescape) {
  // As characters this is a\nb\\nc. The first backslash of the pair stays and the second forms a
  // newline with the n, so a doubled backslash does not protect the n.
  std::string t = "a\\nb\\\\nc";
  sys::unescape_newlines(t);
  EXPECT_EQ(t, "a\nb\\\nc");
  store = sys::load_messages(nullptr, file("u.cfg", "[s]\nline\\none\n"));
  sys::unescape_store(store);
  EXPECT_STREQ(sys::get_message(store, 0, 0), "line\none");
}

}  // namespace
