/*
 * Sets up a server's database from the command line, in one run. The options and environment are
 * read and the company name is checked first, then the password is chosen, the database opened and
 * an existing company looked for. Only after that are the company, its stores and the
 * administrator written, in one transaction, so they appear together or not at all. Messages go to
 * `err` and the final summary to `out`; the exit code tells a script how it ended.
 */
#include "provision.hpp"

#include "app.hpp"
#include "auth/credentials.hpp"
#include "auth/records.hpp"
#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "http/body.hpp"
#include "stores/records.hpp"

#include <cstdlib>
#include <istream>
#include <ostream>

namespace zelko {

namespace {

// An exit code of its own, so a script can tell this case from refused input (2) and an unusable
// database (3).
constexpr int kAlreadyProvisioned = 6;

void usage(std::ostream& err) {
  err << "usage : zelko-server provision --admin-phone TEL [--admin-name NOM] [--tenant NOM]\n"
         "                              [--store NOM]... [--password-stdin] [--if-needed]\n"
         "  Le mot de passe de l'administrateur est lu sur l'entrée standard (--password-stdin),\n"
         "  pris dans ZELKO_ADMIN_PASSWORD, ou tiré au hasard et affiché une seule fois.\n";
}

std::string generated_password() {
  // The alphabet leaves out l, o, I, O, 0 and 1, which are easily confused when copied by hand.
  // Its 56 characters drawn 14 times give about 81 bits.
  static constexpr std::string_view kAlphabet = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string out;
  for (int i = 0; i < 14; ++i) out += kAlphabet[crypto::random_below(kAlphabet.size())];
  return out;
}

}  // namespace

int provision_command(const Settings& settings, const std::vector<std::string>& args, std::istream& in,
                      std::ostream& out, std::ostream& err) {
  std::string tenant = "Mon entreprise";
  std::string admin_name = "Administrateur";
  // The environment only supplies a default: --admin-phone, parsed below, replaces it.
  const char* phone_env = std::getenv("ZELKO_ADMIN_PHONE");
  std::string admin_phone = phone_env ? phone_env : "";
  std::vector<std::string> stores;
  bool password_stdin = false;
  bool if_needed = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto& a = args[i];
    // An option that needs a value but comes last matches no branch below and ends in the usage
    // text with code 2, like an unknown option. Only --store accumulates; for the others the last
    // value wins.
    const bool has_value = i + 1 < args.size();
    if (a == "--tenant" && has_value)
      tenant = args[++i];
    else if (a == "--store" && has_value)
      stores.push_back(args[++i]);
    else if (a == "--admin-name" && has_value)
      admin_name = args[++i];
    else if (a == "--admin-phone" && has_value)
      admin_phone = args[++i];
    else if (a == "--password-stdin")
      password_stdin = true;
    else if (a == "--if-needed")
      if_needed = true;
    else {
      usage(err);
      return 2;
    }
  }
  if (stores.empty()) stores.emplace_back("Magasin principal");
  tenant = http::trim(tenant);
  if (tenant.empty()) {
    err << "zelko-server : le nom de l'entreprise est obligatoire (120 caractères au plus).\n";
    return 2;
  }
  // Checked here like every write of the API: a name that is not UTF-8 would be stored for good.
  if (auto problem = http::name_problem(tenant, 120, "Le nom de l'entreprise")) {
    err << "zelko-server : " << *problem << '\n';
    return 2;
  }
  if (admin_phone.empty()) {
    usage(err);
    return 2;
  }

  std::string password;
  bool generated = false;
  // Standard input wins over the environment, and an empty first line is not replaced by another
  // source: it goes on to the account checks. An empty ZELKO_ADMIN_PASSWORD, however, counts as
  // unset and leads to a generated password.
  if (password_stdin) {
    std::getline(in, password);
    // getline removes only the line feed, so text with CRLF endings would otherwise leave a
    // carriage return in the password.
    if (!password.empty() && password.back() == '\r') password.pop_back();
  } else if (const char* p = std::getenv("ZELKO_ADMIN_PASSWORD"); p && *p) {
    password = p;
  } else {
    password = generated_password();
    generated = true;
  }

  if (auto writable = ensure_writable_dir(settings.data_dir); !writable) {
    err << "zelko-server : " << writable.error().message << '\n';
    return 2;
  }
  std::unique_ptr<db::Connection> db;
  try {
    db = open_connection(settings);
  } catch (const std::exception& e) {
    err << "zelko-server : base de données locale inutilisable : " << e.what() << '\n';
    return 3;
  }

  {
    // The company is the single row with id 1, so its presence means provisioned. With --if-needed
    // that is a success, which lets a start-up script run the command every time; the arguments
    // are still checked before this point. The block ends the statement before the transaction
    // opens.
    db::Statement q(*db, "SELECT name FROM tenant WHERE id = 1");
    if (q.step()) {
      if (if_needed) return 0;
      err << "zelko-server : ce serveur est déjà provisionné pour « " << q.get_text("name")
          << " » ; rien n'a été modifié.\n";
      return kAlreadyProvisioned;
    }
  }

  // Every return before commit() leaves the transaction uncommitted, so a refused store or account
  // does not leave a company behind that would block the next attempt.
  db::Transaction tx(*db);
  db::Statement(*db, "INSERT INTO tenant (id, name, created_at) VALUES (1, ?, ?)")
      .bind_all(tenant, iso_utc(now_seconds()))
      .run();
  std::optional<std::int64_t> first_store;
  for (const auto& name : stores) {
    auto id = stores::create_store(*db, {name, {}, {}, {}});
    if (!id) {
      err << "zelko-server : " << id.error().message << '\n';
      return 2;
    }
    // The administrator is attached to the first store given, here the first one created.
    if (!first_store) first_store = id.value();
  }
  auth::NewUserForm form{admin_name, admin_phone, password, "admin", first_store, std::nullopt};
  Error invalid = Error::bad_input("Le compte n'a pas pu être créé : vérifiez les champs signalés.");
  // The first check works on the form alone and the second also on the database, both reporting
  // through `invalid`. The password is hashed only when they pass; otherwise their error is
  // carried into `hash`, so one branch prints either failure with its fields.
  const auto admin = auth::check_new_user(form, invalid);
  auto checked = auth::check_new_user_in(*db, admin, invalid);
  auto hash = checked ? auth::hash_secret(admin.password) : Result<std::string>(checked.error());
  if (!hash) {
    err << "zelko-server : " << hash.error().message;
    for (const auto& [field, messages] : hash.error().fields.items())
      for (const auto& m : messages) err << "\n  " << field << " : " << m.get<std::string>();
    err << '\n';
    return 2;
  }
  const auto admin_id = auth::insert_user(*db, admin, hash.value(), std::nullopt);
  tx.commit();

  // Read back so that the summary shows the phone as stored rather than as typed.
  const auto user = auth::load_user(*db, admin_id);
  out << "Entreprise « " << tenant << " » créée avec " << stores.size() << " magasin" << (stores.size() > 1 ? "s" : "")
      << ".\n"
      << "Connexion de l'administrateur : téléphone " << user->phone;
  if (generated)
    out << ", mot de passe " << password
        << "\n(ce mot de passe n'est affiché qu'une fois : notez-le puis changez-le)\n";
  else
    out << ", avec le mot de passe fourni.\n";
  return 0;
}

}  // namespace zelko
