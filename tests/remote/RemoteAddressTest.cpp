#include "remote/RemoteAddress.h"

#include <gtest/gtest.h>

namespace {

struct AddressCase {
  const char* root;
  bool valid;
  const char* user = "";
  const char* host = "";
  int port = 0;
  const char* path = "";
  const char* url = nullptr;  // HttpUrl("a b.txt"), for WebDAV roots
};

const AddressCase kAddresses[] = {
    {"dav://example.org/pub", true, "", "example.org", 80, "/pub/", "http://example.org:80/pub/a%20b.txt"},
    {"DAVS://me@example.org:8443/d%C3%A9j%C3%A0/", true, "me", "example.org", 8443, "/déjà/",
     "https://example.org:8443/d%C3%A9j%C3%A0/a%20b.txt"},
    {"sftp://u%40x@[::1]:2222/srv/www", true, "u@x", "::1", 2222, "/srv/www/", nullptr},
    {"sftp://host", true, "", "host", 22, "/", nullptr},
    {"dav://example.org/my dir", true, "", "example.org", 80, "/my dir/",
     "http://example.org:80/my%20dir/a%20b.txt"},
    {"dav://me:secret@example.org/", false},
    {"dav://example.org:0/", false},
    {"dav://example.org:99999/", false},
    {"dav://exa mple.org/", false},
    {"dav://[::1/", false},
    {"dav://[fe80::1%25eth0]/", false},
    {"dav://u%4@example.org/", false},
    {"dav://example.org/a/../b/", false},
    {"dav://example.org/a?x=1", false},
    {"dav://example.org/a%2", false},
    {"dav://example.org/a%00b/", false},
    {"dav:///pub/", false},
    {"http://example.org/", false},
    {"/var/www/", false},
};

TEST(RemoteAddressTest, ParsesWellFormedRootsAndRefusesOthers) {
  for (const AddressCase& c : kAddresses) {
    SCOPED_TRACE(c.root);
    RemoteAddress address;
    std::string error;
    ASSERT_EQ(RemoteAddress::Parse(c.root, address, error), c.valid) << error;
    if (!c.valid) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(address.user, c.user);
    EXPECT_EQ(address.host, c.host);
    EXPECT_EQ(address.port, c.port);
    EXPECT_EQ(address.path, c.path);
    if (c.url) {
      EXPECT_EQ(address.HttpUrl("a b.txt"), c.url);
    }
    RemoteAddress again;
    ASSERT_TRUE(RemoteAddress::Parse(address.Display(), again, error)) << address.Display();
    EXPECT_EQ(again.Display(), address.Display());
  }
}

TEST(RemoteAddressTest, TellsLoopbackHosts) {
  for (const auto& [root, loopback] : std::initializer_list<std::pair<const char*, bool>>{
           {"dav://127.0.0.1/", true}, {"dav://127.3.4.5/", true}, {"dav://[::1]/", true},
           {"dav://localhost/", true}, {"dav://128.0.0.1/", false}, {"dav://example.org/", false},
           {"dav://localhost.example.org/", false}}) {
    RemoteAddress address;
    std::string error;
    ASSERT_TRUE(RemoteAddress::Parse(root, address, error)) << root;
    EXPECT_EQ(address.IsLoopback(), loopback) << root;
  }
}

}  // namespace
