// What the request log writes of a path: the secret part of an address never, in any spelling.
#include "http/server.hpp"

#include <gtest/gtest.h>

using zelko::http::loggable_path;

TEST(LogPath, SecretAddressesAreCutInEverySpellingThatReachesThem) {
  const std::string t = "SECRETtoken1234567890";
  struct Case {
    std::string path;
    std::string logged;
  } cases[] = {
      {"/v/" + t, "/v/…"},
      {"/V/" + t, "/V/…"},
      {"/./v/" + t, "/v/…"},
      {"//v//" + t + "/", "/v/…"},
      {"/x/../v/" + t, "/v/…"},
      {"/v/./" + t, "/v/…"},
      {"/api/v1/public/verify/" + t, "/api/v1/public/verify/…"},
      {"/API/V1/Public/./Verify/" + t, "/API/V1/Public/Verify/…"},
      {"/api/v1/FILES/" + t + ".png", "/api/v1/FILES/…"},
      {"/v/" + t + "/../../x", "/x"},
      // Paths without a secret are kept as they resolve.
      {"/api/v1/local/sync/state", "/api/v1/local/sync/state"},
      {"/api/v1/verify/" + t, "/api/v1/verify/" + t},
      {"/vv/" + t, "/vv/" + t},
      {"/", "/"},
      {"/..", "/"},
      {"/a\nb", "/a\\x0Ab"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(loggable_path(c.path), c.logged) << c.path;
    if (c.logged.find(t) == std::string::npos) {
      EXPECT_EQ(loggable_path(c.path).find("SECRET"), std::string::npos) << c.path;
    }
  }
}
