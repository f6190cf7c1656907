// What is published, checked and remembered: the quiver program's --check
// against real nginx servers set up right and wrong, sixteen senders
// recording at once, and --published, --expire and --unpublish on a register
// holding files of several ages, a foreign file and forged entries.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

#include "ProgramSettings.h"
#include "app/QuiverApp.h"
#include "app/PublishRegister.h"
#include "app/ReceivePage.h"
#include "app/Unpublisher.h"
#include "remote/PublishRoot.h"
#include "support/NginxServer.h"
#include "support/TestCa.h"
#include "support/TestFiles.h"

using namespace testing_support;

namespace {


std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// `text` with each "{link NAME}" replaced by the link of the pointer file
// NAME in `dir`.
std::string WithLinks(std::string text, const std::string& dir) {
  const std::regex marker("\\{link ([^}]+)\\}");
  std::smatch m;
  while (std::regex_search(text, m, marker)) {
    std::string link = "unreadable";
    CReceivePage::LinkOf(dir + "/" + m[1].str(), link);
    text.replace(m.position(), m.length(), link);
  }
  return text;
}

class PublishTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
  }
  std::string Sql(const std::string& statement) {
    return "sqlite3 '" + CPublishRegister::DefaultPath() + "' \"" + statement + "\"";
  }
};

struct CheckCase {
  const char* what;
  const char* directives;  // nginx server directives
  const char* workerUser;
  bool servedRoot;  // nginx serves FileRoot itself
  const char* umask;
  const char* line;  // expected among the report's lines
  int status;
  bool untrustedTls = false;  // UrlRoot on https with a certificate of an unknown authority
};

TEST_F(PublishTest, CheckGivesEachSetUpItsLineAndStatus) {
  // A worker running as nobody must reach the published folder.
  chmod(TestRoot().c_str(), 0711);
  const CheckCase cases[] = {
      {"right", "", "", true, "022",
       "^ok: fetched http://\\S+/quiver-check.txt \\(\\d+ ms\\); the bytes match\\.$", 0},
      {"page", "", "", true, "022",
       QUIVER_PAGE_BUILT ? "^ok: the receive page http://\\S+/quiver-receive-[0-9.]+\\.html is "
                           "served: links open in any web browser\\.$"
                         : "^warning: this Quiver was built without its receive page\\. Links "
                           "open in Quiver only\\.$",
       0},
      {"wrong root", "", "", false, "022",
       "^problem: \\S+ answered \"HTTP/1.1 404 Not Found\": the web server does not publish "
       "FileRoot",
       1},
      {"listing", "autoindex on;", "", true, "022",
       "^problem: \\S+ lists the directory \\(its index page names the probe\\)", 1},
      {"unreadable", "", "nobody nogroup", true, "077",
       "^problem: \\S+ answered \"HTTP/1.1 403 Forbidden\": the web server may not read the probe",
       1},
      {"unreadable", "", "nobody nogroup", true, "077",
       "^warning: the probe has mode 0600: a web server running as another user cannot read", 1},
      {"redirect", "return 301 http://127.0.0.1:9/elsewhere/;", "", true, "022",
       "^problem: \\S+ answered \"HTTP/1.1 301 Moved Permanently\": the server redirects", 1},
      {"untrusted certificate", "", "", true, "022",
       "^problem: cannot fetch https://localhost:\\d+/quiver-check\\.txt: The certificate chain was "
       "issued by an authority that is not trusted\\. To trust the authority that issued the "
       "server's certificate, name its PEM bundle as cafile in section \\[network\\] of "
       "\\S+/config/w3skua\\.ini\\.$",
       1, true},
  };
  CTestCa ca;
  const CTestCa::Issued cert = ca.Issue("DNS:localhost");
  for (const CheckCase& c : cases) {
    // The master can only hand the worker to another user as root.
    if (*c.workerUser && geteuid() != 0) continue;
    SCOPED_TRACE(c.what);
    const std::string www = MakeDir("www");
    chmod(www.c_str(), 0755);
    const int tlsPort = FreePort();
    const std::string tls = "server { listen 127.0.0.1:" + std::to_string(tlsPort) +
                            " ssl; root " + www + "; ssl_certificate " + cert.certificate +
                            "; ssl_certificate_key " + cert.key + "; }\n";
    CNginxServer server(c.servedRoot ? www : MakeDir("elsewhere"), c.directives, c.workerUser, 600,
                        c.untrustedTls ? tls : "");
    WriteProgramSettings(c.untrustedTls ? "https://localhost:" + std::to_string(tlsPort) + "/"
                                        : server.BaseUrl(),
                         www, 1, 1);
    const ProgramOutcome run = RunQuiver({"--check"}, std::string("umask ") + c.umask + ";");
    EXPECT_EQ(run.status, c.status) << run.out;
    bool found = false;
    for (const std::string& line : Lines(run.out))
      found |= std::regex_search(line, std::regex(c.line));
    EXPECT_TRUE(found) << run.out;
    EXPECT_EQ(Lines(run.out).back(),
              c.status ? "Publishing does not work: 1 problem(s) above." : "Publishing works.");
    EXPECT_EQ(ListSent(www), std::vector<std::string>{}) << "the probe stays";
  }
  WriteProgramSettings("http://127.0.0.1:9/", TestRoot() + "/missing", 1, 1);
  const ProgramOutcome missing = RunQuiver({"--check"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(Lines(missing.out).front(), "problem: FileRoot " + TestRoot() +
                                            "/missing/ does not exist (The system cannot find the "
                                            "path specified.); create it or choose the directory "
                                            "the web server publishes.");
}

TEST_F(PublishTest, SixteenSendersAtOnceGiveSixteenRightEntries) {
  const std::string www = MakeDir("www");
  WriteProgramSettings("http://127.0.0.1/q/", www, 1, 0);
  const std::string from = MakeDir("from");
  std::string together;
  for (int i = 0; i < 16; ++i) {
    WriteFile(from + "/f" + std::to_string(i) + ".doc", SampleText(1000 + i));
    together += "'" QUIVER_EXECUTABLE "' -s " + from + "/f" + std::to_string(i) + ".doc & ";
  }
  const int64_t start = time(nullptr);
  ASSERT_EQ(testing_support::Run(together + "wait"), 0);
  CPublishRegister reg;
  std::vector<PublishedFile> files;
  ASSERT_TRUE(reg.List(files)) << reg.Error();
  ASSERT_EQ(files.size(), 16u);
  std::set<std::string> names;
  for (const PublishedFile& f : files) {
    names.insert(f.name);
    EXPECT_EQ(f.url, "http://127.0.0.1/q/" + f.name);
    EXPECT_EQ(f.fileRoot, www + "/");
    EXPECT_EQ(f.source, from + "/" + f.name);
    EXPECT_EQ(f.pointer, from + "/" + f.name.substr(0, f.name.size() - 4) + ".qvr");
    struct stat st;
    ASSERT_EQ(stat((www + "/" + f.name).c_str(), &st), 0);
    EXPECT_EQ(f.size, st.st_size);
    EXPECT_TRUE(f.time >= start && f.time <= time(nullptr));
    EXPECT_EQ(f.transforms.rfind("compression LZ (Lempel-Ziv): ", 0), 0u) << f.transforms;
    EXPECT_EQ(f.state, "");
  }
  EXPECT_EQ(names.size(), 16u);
}

// The tidying before a send reads the register, then looks at each sender
// of a send under way; a sender may settle its entry and end in between.
// (Senders still under way keep their files: the sixteen senders above.)
TEST_F(PublishTest, TidyingTakesOnlyWhatAnEndedSenderLeftUnsettled) {
  const std::string www = MakeDir("tidy") + "/";
  for (const bool settles : {true, false}) {
    SCOPED_TRACE(settles ? "settled, then ended" : "killed");
    WriteFile(www + "sent.doc", "sent");
    CPublishRegister tidying, sender;
    PublishedFile file;
    file.name = "sent.doc";
    file.fileRoot = www;
    file.state = CPublishRegister::kClaimed;
    file.sender = 4242;
    ASSERT_TRUE(sender.Add(file)) << sender.Error();
    std::string error;
    const std::unique_ptr<CPublishRoot> root = CPublishRoot::Open(www, error);
    ASSERT_TRUE(root) << error;
    CUnpublisher unpublisher(tidying, www, *root, [&](int64_t pid) {
      EXPECT_EQ(pid, 4242);
      if (settles) {
        PublishedFile settled = file;
        settled.state = "";
        settled.sender = 0;
        EXPECT_TRUE(sender.Update(settled)) << sender.Error();
      }
      return true;
    });
    EXPECT_TRUE(unpublisher.RemoveUnfinished(time(nullptr)));
    EXPECT_EQ(Exists(www + "sent.doc"), settles);
    EXPECT_TRUE(sender.Forget(file.id));
  }
}

struct CommandCase {
  std::string setup;  // shell commands run first, in the published folder
  std::vector<std::string> args;
  int status;
  std::vector<std::string> out;  // a pattern for each line
  std::string err;               // found in standard error ("" for none)
  std::vector<std::string> left;
};

TEST_F(PublishTest, PublishedExpireAndUnpublishTouchOnlyWhatTheRegisterKnows) {
  // What a send prints after the pointer file's path.
  const char* const kLink = "^http://127\\.0\\.0\\.1/q/quiver-receive-[0-9.]+\\.html#[A-Za-z0-9_-]+$";
  const std::string www = MakeDir("www");
  const std::string from = MakeDir("from");
  const std::string outside = MakeDir("outside");
  WriteFile(outside + "/victim.txt", "not published");
  WriteProgramSettings("http://127.0.0.1/q/", www, 0, 0);
  for (const char* name : {"d5", "d4", "d2", "d0", "gone"}) {
    WriteFile(from + "/" + name + ".txt", name);
    ASSERT_EQ(RunQuiver({"-s", from + "/" + name + ".txt"}).status, 0);
  }
  WriteFile(www + "/foreign.txt", "put here by someone else");
  ASSERT_EQ(symlink((outside + "/victim.txt").c_str(), (www + "/link.txt").c_str()), 0);
  const std::string ago = "strftime('%s','now') - 60 - 86400 * ";
  ASSERT_EQ(testing_support::Run(
                Sql("UPDATE published SET time = " + ago +
                    "substr(name, 2, 1) WHERE name LIKE 'd%';"
                    "UPDATE published SET time = " +
                    ago +
                    "9 WHERE name = 'gone.txt';"
                    "INSERT INTO published (name, file_root, url, size, source, pointer, time,"
                    " transforms) SELECT n, '" +
                    www +
                    "/', 'forged:' || n, 1, '', '', 0, ''"
                    " FROM (SELECT '../outside/victim.txt' AS n UNION SELECT 'link.txt');"
                    // An entry that cannot be told from another file of its name.
                    "INSERT INTO published (name, file_root, url, size, source, pointer, time,"
                    " transforms) VALUES ('foreign.txt', '" +
                    www + "/', 'forged:size0', 0, '', '', 0, '');")),
            0);
  const std::string url = "http://127.0.0.1/q/";
  const std::string when = "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d";
  const std::string ini = std::string(getenv("XDG_CONFIG_HOME")) + "/Marrow/Quiver/V1.1/Quiver.ini";
  const CommandCase cases[] = {
      {"",
       {"--published"},
       0,
       {when + "  +2 bytes +1 min  " + url + "d0.txt  d0.txt$", when + "  +2 bytes +2 d  " + url + "d2.txt",
        ".* 4 d  " + url + "d4.txt", ".* 5 d  " + url + "d5.txt", ".* 9 d  " + url + "gone.txt",
        ".*forged:.*", ".*forged:.*", ".*forged:.*"},
       "",
       {"d0.txt", "d2.txt", "d4.txt", "d5.txt", "foreign.txt", "gone.txt", "link.txt"}},
      {"rm d5.txt gone.txt && echo someone else\\'s > gone.txt",
       {"--expire", "3"},
       1,
       {"^Expired " + url + "gone.txt \\(gone; another file has its name now and stays\\)$",
        "^Expired " + url + "d5.txt \\(already gone\\)$", "^Expired " + url + "d4.txt$"},
       "Quiver: Refusing the register entry 6 (\"../outside/victim.txt\"): it points outside "
       "FileRoot",
       {"d0.txt", "d2.txt", "foreign.txt", "gone.txt", "link.txt"}},
      {"",
       {"--expire", "3"},
       1,
       {},
       "link.txt: it is a symbolic link, which may point outside",
       {"d0.txt", "d2.txt", "foreign.txt", "gone.txt", "link.txt"}},
      {"",
       {"--unpublish", url + "d0.txt"},
       0,
       {"^Removed " + url + "d0.txt$"},
       "",
       {"d2.txt", "foreign.txt", "gone.txt", "link.txt"}},
      {"",
       {"--unpublish", "d0.txt"},
       1,
       {},
       "Quiver: No published file is known as d0.txt.",
       {"d2.txt", "foreign.txt", "gone.txt", "link.txt"}},
      {"",
       {"--published"},
       0,
       {".* " + url + "d0.txt  d0.txt  \\[removed " + when + "\\]$", ".*d2.txt  d2.txt$",
        ".*d4.txt  d4.txt  \\[expired " + when + "\\]$", ".*d5.txt  \\[expired.*",
        ".*gone.*expired.*", ".*forged:.*", ".*forged:.*", ".*forged:.*"},
       "",
       {"d2.txt", "foreign.txt", "gone.txt", "link.txt"}},
      // A name the register remembers is never given again.
      {"printf 'KeepDays=1\\n' >> " + ini,
       {"-s", from + "/d0.txt"},
       0,
       {"/d0\\.qvr$", kLink},
       "Quiver: Expiring old published files: Refusing the register entry",
       {"d00000.txt", "foreign.txt", "gone.txt", "link.txt"}},
      {"sed -i 's|^FileRoot=.*|FileRoot=" + outside + "/|; s|^KeepDays=.*|KeepDays=0|' " + ini,
       {"--expire"},
       0,
       {"^Nothing expires"},
       "",
       {"d00000.txt", "foreign.txt", "gone.txt", "link.txt"}},
      {"",
       {"--unpublish", "d00000.txt"},
       1,
       {},
       "Not deleting " + std::string(url) + "d00000.txt: it was published into " + www +
           "/ and FileRoot is now " + outside + "/.",
       {"d00000.txt", "foreign.txt", "gone.txt", "link.txt"}},
      {"echo damaged > '" + CPublishRegister::DefaultPath() + "'",
       {"--published"},
       1,
       {},
       "is damaged (file is not a database); move it aside",
       {"d00000.txt", "foreign.txt", "gone.txt", "link.txt"}},
      {"sed -i 's|^FileRoot=.*|FileRoot=" + www + "/|; /^KeepDays/d' " + ini,
       {"-s", from + "/d2.txt"},
       0,
       {"/d2\\.qvr$", kLink},
       "d2.txt was published all the same.",
       {"d00000.txt", "d2.txt", "foreign.txt", "gone.txt", "link.txt"}},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
    ASSERT_EQ(testing_support::Run(std::string("cd '") + www + "' && " +
                                   (c.setup.empty() ? "true" : c.setup)),
              0);
    const ProgramOutcome run = RunQuiver(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), c.out.size()) << run.out;
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_TRUE(std::regex_search(lines[i], std::regex(c.out[i]))) << lines[i];
    }
    if (!c.err.empty())
      EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    else
      EXPECT_EQ(run.err, "");
    EXPECT_EQ(ListSent(www), c.left);
    EXPECT_EQ(ReadFile(outside + "/victim.txt"), "not published");
    EXPECT_EQ(ReadFile(www + "/foreign.txt"), "put here by someone else");
  }
}

// What the command line refuses and what it does instead, read from the
// quiver program's output and the files it leaves beside the source (a
// "b.txt" there must still read "old") and in FileRoot. --expire without
// DAYS and KeepDays 0 is a row of the table above.
TEST_F(PublishTest, CommandLineRefusesSlipsAndExplainsItself) {
  const std::string quiver = "'" QUIVER_EXECUTABLE "' ", url = "http://127.0.0.1/q/";
  std::string usage = CQuiverApp::UsageText();
  std::erase(usage, '\r');
  const std::string ini = std::string(getenv("XDG_CONFIG_HOME")) + "/Marrow/Quiver/V1.1/Quiver.ini";
  const struct {
    std::string setup;  // shell commands run first, in the source's folder
    std::vector<std::string> args;
    int status;
    std::string out, err;
    std::vector<std::string> from, published;
  } cases[] = {
      {"echo old > b.txt", {"-s", "a.txt", "b.txt"}, 1, "",
       "Quiver: Not sending a.txt: b.txt exists and is not a pointer file (.qvr), and Quiver does "
       "not overwrite it.\n", {"a.txt", "b.txt"}, {}},
      {"", {"-s", "a.txt", "b.txt"}, 0, "b.txt\n{link b.txt}\n", "", {"a.txt", "b.txt"},
       {"a.txt"}},
      {"echo old > B.QVR", {"-s", "a.txt", "B.QVR"}, 0, "B.QVR\n{link B.QVR}\n", "",
       {"B.QVR", "a.txt"}, {"a.txt"}},
      {quiver + "-s a.txt >/dev/null", {"--link", "a.qvr", "missing.qvr", "a.txt"}, 1,
       "{link a.qvr}\n",
       "Quiver: No link for missing.qvr: The system cannot find the file specified.\n"
       "Quiver: No link for a.txt: The data is invalid.\n", {"a.qvr", "a.txt"}, {"a.txt"}},
      {"", {"--link"}, 2, "", usage, {"a.txt"}, {}},
      {"", {"-s", "a.txt", "-s", "b.txt"}, 2, "", usage, {"a.txt"}, {}},
      {quiver + "-s a.txt && cp a.txt c.txt && " + quiver + "-s c.txt", {"--expire", "0"}, 0,
       "Expired " + url + "a.txt\nExpired " + url + "c.txt\n", "", {"a.qvr", "a.txt", "c.qvr",
       "c.txt"}, {}},
      {"", {"--help"}, 0, usage, "", {"a.txt"}, {}},
      {"", {"-P"}, 2, "", usage, {"a.txt"}, {}},
      {"echo '[Settings]' > " + ini, {"-s", "a.txt"}, 1, "",
       "Quiver: Quiver parameters must be set before the program can send. Set UrlRoot and "
       "FileRoot in " + ini + " or with quiver -P (needs a display), then try them with quiver "
       "--check.\n", {"a.txt"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args) + " after " + c.setup);
    const std::string www = MakeDir("www"), from = MakeDir("from");
    WriteFile(from + "/a.txt", "the report");
    WriteProgramSettings(url, www, 0, 2);
    ASSERT_EQ(testing_support::Run("rm -f '" + CPublishRegister::DefaultPath() + "'* && cd '" +
                                   from + "' && " + (c.setup.empty() ? "true" : c.setup)),
              0);
    const ProgramOutcome run = RunQuiver(c.args, "cd '" + from + "' &&");
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, WithLinks(c.out, from));
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(ListDir(from), c.from);
    EXPECT_EQ(ListSent(www), c.published);
    if (c.status != 0 && Exists(from + "/b.txt")) {
      EXPECT_EQ(ReadFile(from + "/b.txt"), "old\n");
    }
  }
}

}  // namespace

namespace {

// A password in UrlRoot travels in the pointer file, where the receiver
// needs it, and nowhere else: not in messages, the register or --published.
TEST_F(PublishTest, APasswordInTheUrlStaysOutOfMessagesAndTheRegister) {
  const std::string www = MakeDir("www"), from = MakeDir("from");
  // Nothing listens on port 1: the fetch fails and says so.
  WriteProgramSettings("http://ann:secret@127.0.0.1:1/q/", www, 0, 0);
  WriteFile(from + "/a.txt", "a");
  ASSERT_EQ(RunQuiver({"-s", from + "/a.txt"}).status, 0);
  const ProgramOutcome runs[] = {RunQuiver({"--published"}), RunQuiver({from + "/a.qvr"}),
                                 RunQuiver({"--unpublish", "http://ann:secret@127.0.0.1:1/q/a.txt"})};
  for (const ProgramOutcome& run : runs) {
    EXPECT_EQ((run.out + run.err).find("secret"), std::string::npos) << run.out << run.err;
  }
  EXPECT_NE(runs[0].out.find("http://ann@127.0.0.1:1/q/a.txt"), std::string::npos) << runs[0].out;
  EXPECT_NE(runs[1].err.find("Problem fetching http://ann@127.0.0.1:1/q/a.txt: An unexpected "
                            "network error occurred. Could not connect to 127.0.0.1:1: nothing "
                            "answers there."),
            std::string::npos)
      << runs[1].err;
  EXPECT_EQ(runs[2].out, "Removed http://ann@127.0.0.1:1/q/a.txt\n");
  EXPECT_EQ(testing_support::Run(Sql(".dump") + " | grep -q secret"), 1);
}

}  // namespace
