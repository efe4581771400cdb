// The account rules, without a server: who may create or reset whom, and the checks of a new account.
#include "auth/rules.hpp"

#include <gtest/gtest.h>

using namespace zelko;
using namespace zelko::auth;

TEST(AuthRules, WhoMayCreateAndResetWhom) {
  struct Case {
    Role actor;
    Role target;
    bool create;
    bool reset;
  };
  // In these rows a rank may act on a lower one but not on its own, the admin being the exception:
  // manager on manager is refused, admin on admin passes.
  const Case cases[] = {
      {Role::Admin, Role::Admin, true, true},       {Role::Admin, Role::Manager, true, true},
      {Role::Manager, Role::Manager, false, false}, {Role::Manager, Role::Cashier, true, true},
      {Role::Manager, Role::Admin, false, false},   {Role::Cashier, Role::Agent, true, true},
      {Role::Cashier, Role::Cashier, false, false}, {Role::Agent, Role::Client, true, true},
  };
  for (const auto& c : cases) {
    const auto what = std::string(role_name(c.actor)) + " → " + std::string(role_name(c.target));
    EXPECT_EQ(may_create_role(c.actor, c.target), c.create) << what;
    // The ids 1 and 2 differ, so the refusal of a self-reset can't decide the result and the two
    // roles alone do.
    EXPECT_EQ(may_reset_password(c.actor, 1, c.target, 2), c.reset) << what;
  }
  // Nobody resets their own password this way, not even an admin.
  EXPECT_FALSE(may_reset_password(Role::Admin, 7, Role::Admin, 7));
}

TEST(AuthRules, NewAccountChecksGatherEveryFieldError) {
  Error invalid = Error::bad_input("général");
  // Valid but untidy input: the name must lose its outer spaces, and the phone its spaces, dash
  // and dots, before they are compared below.
  const auto u = check_new_user({"  Awa Camara  ", "+224 620-00.00.09", "assez-long", "manager", 3, "1234"}, invalid);
  EXPECT_TRUE(invalid.fields.empty()) << invalid.fields.dump();
  EXPECT_EQ(u.full_name, "Awa Camara");
  EXPECT_EQ(u.phone, "+224620000009");
  EXPECT_EQ(u.role, Role::Manager);
  EXPECT_FALSE(field_errors(invalid));

  Error bad = Error::bad_input("général");
  // All five checked fields are wrong at once, so a check that stopped at the first error would
  // leave later keys missing.
  check_new_user({" ", "abc", "court", "chef", std::nullopt, "12"}, bad);
  for (const char* field : {"full_name", "phone", "password", "role", "pin"})
    EXPECT_TRUE(bad.fields.contains(field)) << field;
  auto error = field_errors(bad);
  // Stops here when there is no error, since the next line dereferences it.
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "général");

  // One field error becomes the message itself.
  Error one = Error::bad_input("général");
  check_new_user({"Awa", "+224620000009", "assez-long", "boss", std::nullopt, std::nullopt}, one);
  EXPECT_EQ(field_errors(one)->message, "Rôle inconnu : boss.");
}

TEST(AuthRules, RoleNamesRoundTripAndUnknownNamesAreRefused) {
  for (auto role : {Role::Client, Role::Agent, Role::Cashier, Role::Manager, Role::Admin})
    EXPECT_EQ(parse_role(role_name(role)), role);
  // Names match exactly: a capital letter or a trailing space is enough to be refused.
  for (const char* name : {"", "Admin", "owner", "admin "}) EXPECT_FALSE(parse_role(name)) << name;
  EXPECT_FALSE(is_staff(Role::Client));
  EXPECT_TRUE(is_staff(Role::Agent));
}
