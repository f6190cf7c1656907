// Transfers against the scripted loopback server: the exact request bytes,
// the handling of every kind of answer, socket failures, time limits and
// the local file.

#include "GannetTest.h"
#include "ScriptedServer.h"

#include "support/TestFiles.h"

#include <chrono>
#include <memory>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testing_support::Exists;
using testing_support::ReadFile;

const std::string kNotAcquired = "File not aquired - get web info for server message";

std::string Request(const std::string& target, const std::string& host) {
  return "GET " + target + " HTTP/1.0\r\nHost: " + host +
         "\r\nAccept: */*\r\nAccept-Encoding: identity\r\n\r\n";
}

}  // namespace

TEST_F(GannetTest, RequestBytesAreExact) {
  CScriptedServer server("HTTP/1.0 200 OK\r\n\r\n");
  const std::string port = std::to_string(server.Port());
  const std::string host = "127.0.0.1:" + port;
  struct Case {
    std::string url;
    std::string expected;
  } cases[] = {
      {server.Url("/dir/a.qvr"), Request("/dir/a.qvr", host)},
      {server.Url("/Dir/File.QVR"), Request("/Dir/File.QVR", host)},
      {server.Url(""), Request("/", host)},
      {server.Url("/"), Request("/", host)},
      {server.Url("/a/b?q=1#frag"), Request("/a/b?q=1#frag", host)},
      {server.Url("/my file.qvr"), Request("/my%20file.qvr", host)},
      {server.Url("/x\r\nX-Injected: 1"), Request("/x%0D%0AX-Injected:%201", host)},
      {server.Url("/caf\xC3\xA9\x7F\t%41"), Request("/caf%C3%A9%7F%09%41", host)},
      {"http://LocalHost:" + port + "/x", Request("/x", "localhost:" + port)},
      {"http://127.0.0.1.:" + port + "/dot", Request("/dot", host)},
  };
  size_t seen = 0;
  for (const Case& c : cases) {
    const FetchResult r = Fetch(c.url);
    EXPECT_EQ(0, r.code) << c.url << ": " << r.message;
    const auto requests = server.Requests();
    ASSERT_EQ(++seen, requests.size()) << c.url;
    EXPECT_EQ(c.expected, requests.back()) << c.url;
    EXPECT_EQ(static_cast<int32_t>(c.expected.size()), r.info.requestLength);
    // The stored URL is never changed by the escaping.
    EXPECT_EQ(c.url.substr(0, 255), std::string(r.info.url));
  }
}

TEST_F(GannetTest, Ipv6LiteralHostIsReached) {
  std::unique_ptr<CScriptedServer> server;
  try {
    server = std::make_unique<CScriptedServer>("HTTP/1.0 200 OK\r\n\r\nsix",
                                               CScriptedServer::Mode::kReply, true);
  } catch (const std::runtime_error&) {
    GTEST_SKIP() << "no IPv6 loopback here";
  }
  const FetchResult r = Fetch(server->Url("/v6"));
  ASSERT_EQ(0, r.code) << r.message;
  EXPECT_EQ(Request("/v6", "[::1]:" + std::to_string(server->Port())), server->Requests().at(0));
  EXPECT_EQ("six", ReadFile(r.localName));
}

TEST_F(GannetTest, ProxyGetsTheWholeUrlAndTheConnection) {
  CScriptedServer proxy("HTTP/1.0 200 OK\r\n\r\nvia proxy");
  WriteIni("[Proxy Information]\nHTTP_Proxy = http://127.0.0.1:" + std::to_string(proxy.Port()) +
           "/\n");
  const std::string url = "http://Origin.Example:8123/dir/a b.qvr";
  const FetchResult r = Fetch(url);
  ASSERT_EQ(0, r.code) << r.message;
  ASSERT_EQ(1u, proxy.Requests().size());
  EXPECT_EQ(Request("http://Origin.Example:8123/dir/a%20b.qvr", "origin.example:8123"),
            proxy.Requests()[0]);
  EXPECT_EQ("http://127.0.0.1:" + std::to_string(proxy.Port()) + "/", std::string(r.info.proxy));
  EXPECT_EQ("via proxy", ReadFile(r.localName));
}

TEST_F(GannetTest, RefusedConnectionIsSocketError10061) {
  int port;
  { port = CScriptedServer("").Port(); }  // closed again: nothing listens there
  const FetchResult r = Fetch("http://127.0.0.1:" + std::to_string(port) + "/a.qvr");
  EXPECT_EQ(-1, r.acquireResult);
  EXPECT_EQ(10, r.code);
  EXPECT_EQ(SocketMessage(10061, "Connection refused"), r.message);
  EXPECT_EQ(0, r.info.statusCode);
  EXPECT_STREQ("", r.info.statusLine);
  EXPECT_EQ(0, r.info.completed);
  EXPECT_EQ(-1, r.nameResult);
  EXPECT_EQ(r.constructedName, r.localName);
  EXPECT_FALSE(Exists(r.localName));
}

TEST_F(GannetTest, UnknownHostIsSocketError11001) {
  for (const std::string url : {"http://no-such-host.invalid/a.qvr", "http:/x/y"}) {
    const FetchResult r = Fetch(url);
    EXPECT_EQ(10, r.code) << url;
    EXPECT_EQ(SocketMessage(11001, "Host not found"), r.message) << url;
  }
}

TEST_F(GannetTest, AnswersAreJudgedByTheirHeaderBlock) {
  const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  struct Case {
    std::string name;
    std::string reply;
    int32_t code;
    int32_t status;
    std::string statusLine;
    std::string contentType;
    bool fileExists;
    std::string body;
  } cases[] = {
      {"LF-only, empty body", "HTTP/1.0 200 OK\n\n", 0, 200, "HTTP/1.0 200 OK", "text/html", true, ""},
      {"not found", "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n<p>gone</p>", 7, 404,
       "HTTP/1.0 404 Not Found\r", " text/html", true, "<p>gone</p>"},
      {"not found, no body", "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n", 7, 404,
       "HTTP/1.0 404 Not Found\r", " text/html\r", false, ""},
      {"created", "HTTP/1.0 201 Created\r\n\r\nnew", 7, 201, "HTTP/1.0 201 Created\r", "text/html",
       true, "new"},
      {"no status line", "Server: odd\r\n\r\nbody", 0, 0, "", " HTTP", true, "body"},
      {"header never ends", "HTTP/1.0 200 OK\r\nServer: x\r\n", 7, 0, "", "", false, ""},
      {"lower-case label", "HTTP/1.0 200 OK\r\nContent-type: text/plain\r\n\r\nabc", 0, 200,
       "HTTP/1.0 200 OK\r", " text/plain", true, "abc"},
      {"upper-case label", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nabc", 0, 200,
       "HTTP/1.0 200 OK\r", " text/plain", true, "abc"},
      {"no label", "HTTP/1.1 200 OK\r\n\r\n<html>", 0, 200, "HTTP/1.1 200 OK\r", "text/html", true,
       "<html>"},
      {"length complete", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n12345", 0, 200,
       "HTTP/1.0 200 OK\r", "text/html", true, "12345"},
      {"length exceeded", "HTTP/1.0 200 OK\r\ncontent-length: 2\r\n\r\n12345", 0, 200,
       "HTTP/1.0 200 OK\r", "text/html", true, "12"},
      {"truncated body", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n12345", 7, 200,
       "HTTP/1.0 200 OK\r", "text/html", true, "12345"},
      {"header too long",
       "HTTP/1.0 200 OK\r\nX-Big: " + std::string(30000, 'b') + "\r\n\r\nbody", 7, 0, "", "",
       false, ""},
      {"chunked, with extension and trailer",
       chunked + "5;x=1\r\nhello\r\n6\r\n world\r\n0\r\nT: 1\r\n\r\n", 0, 200,
       "HTTP/1.1 200 OK\r", "text/html", true, "hello world"},
      {"chunk size overflows", chunked + "10000000000000000\r\nx\r\n0\r\n\r\n", 7, 200,
       "HTTP/1.1 200 OK\r", "text/html", false, ""},
      {"negative chunk size", chunked + "-5\r\nhello\r\n0\r\n\r\n", 7, 200,
       "HTTP/1.1 200 OK\r", "text/html", false, ""},
      {"chunked cut short", chunked + "5\r\nhel", 7, 200, "HTTP/1.1 200 OK\r", "text/html", true,
       "hel"},
      {"chunk without its line end", chunked + "2\r\nhiX0\r\n\r\n", 7, 200,
       "HTTP/1.1 200 OK\r", "text/html", true, "hi"},
      {"status line too long", "HTTP/1.0 200 " + std::string(400, 's') + "\r\n\r\nok", 0, 200,
       "HTTP/1.0 200 " + std::string(241, 's'), "text/html", true, "ok"},
  };
  for (const Case& c : cases) {
    CScriptedServer server(c.reply);
    const FetchResult r = Fetch(server.Url("/f"));
    EXPECT_EQ(c.code, r.code) << c.name;
    EXPECT_EQ(c.code == 0 ? 0 : -1, r.acquireResult) << c.name;
    EXPECT_EQ(c.code == 0 ? "No Error." : kNotAcquired, r.message) << c.name;
    EXPECT_EQ(0, r.infoResult) << c.name;
    EXPECT_EQ(c.status, r.info.statusCode) << c.name;
    EXPECT_EQ(c.statusLine, std::string(r.info.statusLine)) << c.name;
    EXPECT_EQ(c.contentType, std::string(r.info.contentType)) << c.name;
    EXPECT_EQ(c.code == 0 ? 1 : 0, r.info.completed) << c.name;
    EXPECT_EQ(c.fileExists, Exists(r.constructedName)) << c.name;
    if (c.fileExists) {
      EXPECT_EQ(c.body, ReadFile(r.constructedName)) << c.name;
    }
    if (c.code == 0) {
      EXPECT_EQ(static_cast<int32_t>(c.body.size()), r.info.fileLength) << c.name;
      EXPECT_EQ(r.constructedName, r.localName) << c.name;
    }
    unlink(r.constructedName.c_str());
  }
}

// A body of a known length, or a chunked one, ends with its last byte,
// however long the server keeps the connection open afterwards.
TEST_F(GannetTest, FramedBodyEndsWhileTheServerWaits) {
  for (const std::string& framing :
       {std::string("Content-Length: 5\r\n\r\nhello"),
        std::string("Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n")}) {
    CScriptedServer server("HTTP/1.1 200 OK\r\n" + framing, CScriptedServer::Mode::kKeepOpen);
    const auto start = std::chrono::steady_clock::now();
    const FetchResult r = Fetch(server.Url("/kept"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << framing;
    ASSERT_EQ(0, r.code) << framing;
    EXPECT_EQ("hello", ReadFile(r.localName));
    unlink(r.localName.c_str());
  }
}

// A password is sent as Basic authorization, never in the Host header, and
// in cleartext only straight to this machine: not to another host, nor past
// a proxy (a refusal with its own number, before anything is sent).
TEST_F(GannetTest, PasswordsAreGuarded) {
  CScriptedServer plain("HTTP/1.0 200 OK\r\n\r\nok");
  CScriptedServer proxy("HTTP/1.0 200 OK\r\n\r\nok");
  const std::string port = std::to_string(plain.Port());
  const std::string viaProxy = "[proxy information]\nhttp_proxy=" + proxy.Url("/") + "\n";
  const std::string refused =
      SocketMessage(12042, "The application is posting data to a server that is not secure.");
  const struct {
    std::string url;
    std::string settings;
    bool sent;
  } cases[] = {
      {"http://Ann:p%40ss@127.0.0.1:" + port + "/x", "", true},
      {"http://Ann:pw@localhost:" + port + "/x", "", false},
      {"http://Ann:pw@127.0.0.1:" + port + "/x", viaProxy, false},
      {"http://Ann:pw@[::1]:" + port + "/x", viaProxy, false},
  };
  for (const auto& c : cases) {
    WriteIni(c.settings);
    const FetchResult r = Fetch(c.url);
    unlink(r.localName.c_str());
    EXPECT_EQ(c.sent ? "No Error." : refused, r.message) << c.url;
  }
  EXPECT_EQ(std::vector<std::string>(), proxy.Requests());
  ASSERT_EQ(1u, plain.Requests().size());
  EXPECT_EQ("GET /x HTTP/1.0\r\nHost: 127.0.0.1:" + port +
                "\r\nAccept: */*\r\nAccept-Encoding: identity\r\nAuthorization: Basic "
                "QW5uOnBAc3M=\r\n\r\n",
            plain.Requests()[0]);
}

TEST_F(GannetTest, BodyOfManyWindowsArrivesComplete) {
  const std::string body = testing_support::RandomBytes(5 * 20480 + 12345, 11);
  CScriptedServer server("HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n" + body);
  const FetchResult r = Fetch(server.Url("/big.bin"));
  ASSERT_EQ(0, r.code) << r.message;
  EXPECT_EQ(static_cast<int32_t>(body.size()), r.info.fileLength);
  EXPECT_TRUE(ReadFile(r.localName) == body);
  struct stat st;
  ASSERT_EQ(0, stat(r.localName.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
}

TEST_F(GannetTest, ResetDuringReceiveIsSocketError10054) {
  CScriptedServer server("HTTP/1.0 200 OK\r\n\r\n" + std::string(100000, 'r'),
                         CScriptedServer::Mode::kReset);
  const FetchResult r = Fetch(server.Url("/r"));
  EXPECT_EQ(10, r.code);
  EXPECT_EQ(SocketMessage(10054, "Connection reset by peer"), r.message);
}

TEST_F(GannetTest, SilentServerTimesOut) {
  WriteIni("[network]\ntimeout=1\n");
  CScriptedServer server("", CScriptedServer::Mode::kSilent);
  const auto start = std::chrono::steady_clock::now();
  const FetchResult r = Fetch(server.Url("/quiet"));
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
  EXPECT_EQ(10, r.code);
  EXPECT_EQ(SocketMessage(10060, "Connection timed out"), r.message);
  EXPECT_LT(seconds.count(), 20.0);  // the server itself would wait a minute
}

// While a transfer waits, the progress callback is asked on and on, so the
// caller stops it at once: before the answer, in the TLS handshake, in the
// middle of the body and in the pause before a resume.
TEST_F(GannetTest, TheCallbackStopsEveryWaitWithinASecond) {
  using Mode = CScriptedServer::Mode;
  WriteIni("[network]\ntimeout=60\nretrywait=60000\n");
  const std::string part =
      "HTTP/1.0 200 OK\r\nContent-Length: 100000\r\nETag: \"v1\"\r\n\r\n" + std::string(1000, 'p');
  const struct {
    const char* wait;
    std::string reply;
    Mode mode;
    const char* scheme;
    bool afterResume;  // stop only once a resume was announced
  } rows[] = {{"silent server", "", Mode::kSilent, "http", false},
              {"silent TLS handshake", "", Mode::kSilent, "https", false},
              {"silent body", part, Mode::kKeepOpen, "http", false},
              {"resume pause", part, Mode::kReset, "http", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.wait);
    CScriptedServer server(row.reply, row.mode);
    struct Stopper {
      const CScriptedServer& server;
      bool afterResume;
      bool resumed = false;
      std::chrono::steady_clock::time_point stopped{};
    } stopper{server, row.afterResume};
    const auto stopWhenWaiting = [](int64_t received, int64_t, void* cookie) -> int32_t {
      auto* s = static_cast<Stopper*>(cookie);
      s->resumed |= received < 0;
      if (s->server.Connections() == 0 || (s->afterResume && !s->resumed)) return 0;
      if (s->stopped == std::chrono::steady_clock::time_point{}) {
        s->stopped = std::chrono::steady_clock::now();
      }
      return 1;
    };
    const std::string url =
        std::string(row.scheme) + "://127.0.0.1:" + std::to_string(server.Port()) + "/far.bin";
    CWebObject web(url);
    ASSERT_EQ(0, webFileProgressSet(web.get(), stopWhenWaiting, &stopper));
    EXPECT_EQ(-1, webFileAcquire(web.get()));
    EXPECT_EQ(ECANCELED, errno);
    EXPECT_LT(std::chrono::steady_clock::now() - stopper.stopped, std::chrono::seconds(1));
    EXPECT_EQ(7, FatalCode(web.get()));
    char name[512] = {};
    webFileLocalNameGet(web.get(), name);
    EXPECT_FALSE(Exists(name));
  }
}

TEST_F(GannetTest, RequestThatDoesNotFitFailsBeforeConnecting) {
  CScriptedServer server("HTTP/1.0 200 OK\r\n\r\n");
  const FetchResult r = Fetch(server.Url("/" + std::string(20480, 'p')));
  EXPECT_EQ(7, r.code);
  EXPECT_EQ(0, r.info.requestLength);
  EXPECT_TRUE(server.Requests().empty());
  // A long host name fails the lookup without harm.
  EXPECT_EQ(10, Fetch("http://" + std::string(5000, 'h') + "/x").code);
}

TEST_F(GannetTest, SecondAcquireRewritesItsOwnFile) {
  CScriptedServer server("HTTP/1.0 200 OK\r\n\r\nshort");
  CWebObject web(server.Url("/again"));
  char name[256];
  ASSERT_EQ(0, webFileAcquire(web.get()));
  ASSERT_EQ(0, webFileLocalNameGet(web.get(), name));
  testing_support::WriteFile(name, "a much longer leftover text");
  // Rewritten in place: the same file, same inode, new content.
  struct stat before;
  ASSERT_EQ(0, stat(name, &before));
  ASSERT_EQ(0, webFileAcquire(web.get()));
  struct stat after;
  ASSERT_EQ(0, stat(name, &after));
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ("short", ReadFile(name));
  // Moved away by its owner, it is created anew.
  unlink(name);
  ASSERT_EQ(0, webFileAcquire(web.get()));
  EXPECT_EQ("short", ReadFile(name));
  EXPECT_EQ(3u, server.Requests().size());
  unlink(name);
}

TEST_F(GannetTest, TakenLocalNameIsNeverWrittenThrough) {
  CScriptedServer server("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nattack");
  const std::string victim = testing_support::MakeDir("victim") + "/precious";
  testing_support::WriteFile(victim, "precious");
  for (bool mapped : {false, true}) {
    WriteIni(mapped ? "[contenttype]\ntext/plain=.txt\n" : "");
    CWebObject web(server.Url("/t"));
    char name[256];
    webFileLocalNameGet(web.get(), name);
    std::string taken = name;
    if (mapped) taken.replace(taken.size() - 4, 4, ".txt");
    ASSERT_EQ(0, symlink(victim.c_str(), taken.c_str()));
    EXPECT_EQ(-1, webFileAcquire(web.get()));
    EXPECT_EQ(7, FatalCode(web.get()));
    EXPECT_EQ("precious", ReadFile(victim));
    unlink(taken.c_str());
  }
}

TEST_F(GannetTest, SuccessAfterFailureLeavesTheFailureRecorded) {
  int port;
  { port = CScriptedServer("").Port(); }
  CWebObject refused("http://127.0.0.1:" + std::to_string(port) + "/x");
  EXPECT_EQ(-1, webFileAcquire(refused.get()));
  CScriptedServer server("HTTP/1.0 200 OK\r\n\r\nfine");
  const std::string url = server.Url("/ok");
  // A success is recorded without touching the fatal entry.
  CWebObject ok(url.c_str());
  EXPECT_EQ(-1, webFileAcquire(refused.get()));
  EXPECT_EQ(-1, webFileAcquire(ok.get()));
  EXPECT_EQ(10, FatalCode(ok.get()));
  char name[256];
  EXPECT_EQ(-1, webFileLocalNameGet(ok.get(), name));
  EXPECT_EQ("fine", ReadFile(name));
  unlink(name);
}

TEST_F(GannetTest, ContentTypeTableNamesTheLocalFile) {
  std::string ini =
      "[ContentType]\n"
      "text/html = .htm\n"
      "image/gif=.gif\n"
      "Text/Plain=.txt\n"
      "application/empty=\n"
      "application/long=.toolong\n"
      "application/slash=./x\n"
      "application/seven=.sevenc\n";
  for (int i = 0; i < 60; ++i) ini += "type/k" + std::to_string(i) + "=.k" + std::to_string(i) + "\n";
  WriteIni(ini);
  struct Case {
    std::string contentType;
    std::string suffix;
  } cases[] = {
      {"image/gif", ".gif"},          {"text/html; charset=utf-8", ".tmp"},
      {"text/html ; charset=utf-8", ".htm"}, {"text/plain", ".tmp"},
      {"application/empty", ".tmp"},  {"application/long", ".tmp"},
      {"application/slash", ".tmp"},  {"application/seven", ".sevenc"},
      {"type/k43", ".k43"},           {"type/k44", ".tmp"},  // only 51 keys count
  };
  // One object stays alive so that every fetch uses the table loaded now.
  CWebObject keeper("http://127.0.0.1/keep");
  WriteIni("");
  for (const Case& c : cases) {
    CScriptedServer server("HTTP/1.0 200 OK\r\nContent-Type: " + c.contentType + "\r\n\r\nbody");
    const FetchResult r = Fetch(server.Url("/n"));
    ASSERT_EQ(0, r.code) << c.contentType;
    EXPECT_EQ(r.constructedName.substr(0, r.constructedName.size() - 4) + c.suffix, r.localName)
        << c.contentType;
    EXPECT_EQ("body", ReadFile(r.localName)) << c.contentType;
    unlink(r.localName.c_str());
  }
}

// errno after an acquire tells a local failure (here a file-size limit the
// body exceeds) from everything the server or the network did.
TEST_F(GannetTest, ErrnoAfterAcquireNamesOnlyLocalFailures) {
  struct rlimit saved;
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &saved));
  const auto previous = signal(SIGXFSZ, SIG_IGN);
  const struct {
    const char* name;
    std::string reply;
    rlim_t fileLimit;
    int32_t code;
    int error;
  } cases[] = {
      {"fetched", "HTTP/1.0 200 OK\r\n\r\n" + std::string(100000, 'f'), saved.rlim_cur, 0, 0},
      {"not found", "HTTP/1.0 404 Not Found\r\n\r\ngone", saved.rlim_cur, 7, 0},
      {"file too large", "HTTP/1.0 200 OK\r\n\r\n" + std::string(100000, 'f'), 50000, 7, EFBIG},
  };
  for (const auto& c : cases) {
    CScriptedServer server(c.reply);
    CWebObject web(server.Url("/e"));
    struct rlimit limit = saved;
    limit.rlim_cur = c.fileLimit;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limit));
    errno = EINTR;
    const int32_t result = webFileAcquire(web.get());
    const int error = errno;
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(c.code == 0 ? 0 : -1, result) << c.name;
    EXPECT_EQ(c.code, FatalCode(web.get())) << c.name;
    EXPECT_EQ(c.error, error) << c.name;
    char name[256];
    webFileLocalNameGet(web.get(), name);
    unlink(name);
  }
  signal(SIGXFSZ, previous);
}
