/*
 * Prices a sale line and normalises the texts the catalogue compares, from the values passed in
 * and with no state kept between calls. price_line leads: it checks the article and the quantity,
 * converts to stock units, picks a list price and a floor, then takes either the negotiated price
 * or the best promotion before it totals the line. Money and quantities are scaled integers, and
 * the products computed here are made in a wide type and narrowed only once they are known to fit.
 * The text functions work byte by byte on UTF-8 and know only the accented letters whose first
 * byte is C3.
 */
#include "catalogue/rules.hpp"

#include "http/body.hpp"

#include <cctype>

namespace zelko::catalogue {

namespace {

// The base letter of a Latin-1 accented letter, given the second byte of its UTF-8 form (the first
// is C3): 0xA9 (é) → 'e'; 0 for the signs of that range (×, ÷).
char base_letter(char second) {
  static const char* kBase = "AAAAAAACEEEEIIIIDNOOOOO*OUUUUYTsaaaaaaaceeeeiiiidnooooo/ouuuuyty";
  const auto b = static_cast<unsigned char>(second);
  // A byte outside this range does not continue a UTF-8 character and would index outside the 64
  // entries of the table.
  if (b < 0x80 || b > 0xBF) return 0;
  const char letter = kBase[b - 0x80];
  return std::isalpha(static_cast<unsigned char>(letter)) ? letter : 0;
}

// The letters and digits of a text in upper case, accents dropped ("Année" → "ANNEE"); with
// keep_dashes, one dash for each run of dashes that follows a letter or digit.
std::string plain_upper(std::string_view text, bool keep_dashes) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (std::isalnum(c)) {
      out += static_cast<char>(std::toupper(c));
    } else if (c == 0xC3 && i + 1 < text.size()) {
      if (const char b = base_letter(text[i + 1]))
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(b)));
      // The second byte is consumed even when it gives no letter, so that it is not read again as
      // a character of its own.
      ++i;
    } else if (keep_dashes && c == '-' && !out.empty() && out.back() != '-') {
      out += '-';
    }
  }
  return out;
}

}  // namespace

std::string format_gnf(Money m) {
  const bool negative = m.is_negative();
  // The magnitude unsigned, so that the smallest amount has one too.
  const std::uint64_t cents =
      negative ? 0 - static_cast<std::uint64_t>(m.cents()) : static_cast<std::uint64_t>(m.cents());
  std::string digits = std::to_string(cents / 100);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // Groups of three are counted from the right: in "12500" the space comes at i = 2, where 3
    // digits remain.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
    out += digits[i];
  }
  if (cents % 100 != 0) {
    // Adding 100 keeps a leading zero: 5 hundredths give "105", then "05", while 50 give "150",
    // "50" and at last "5".
    std::string dec = std::to_string(100 + cents % 100).substr(1);
    if (dec.back() == '0') dec.pop_back();
    out += ',' + dec;
  }
  return (negative ? "-" : "") + out + " GNF";
}

namespace {

bool same_text_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Both quantities are in thousandths, so one factor of 1000 is divided out: 2.5 × 12 is 2500 ×
// 12000 / 1000 = 30000, or 30 units. The division drops whatever is under a thousandth, and a
// result out of range becomes an error.
Result<Quantity> times(Quantity a, Quantity b) {
  auto q = Quantity::from_wide(static_cast<WideInt>(a.milli()) * b.milli() / 1000);
  if (!q) return quantity_overflow();
  return *q;
}

}  // namespace

bool is_stock_only_type(std::string_view product_type) {
  return product_type == "raw_material" || product_type == "consumable";
}

// The tiers need no order, as the loop keeps the largest minimum reached: with minimums of 10 and
// 50, a quantity of 60 takes the second and 9 takes none. Of two tiers with the same minimum the
// first listed wins. A wholesale price of 0 counts as not set.
Money wholesale_unit_price(const VariantFacts& variant, Quantity quantity) {
  const PriceTierFact* best = nullptr;
  for (const auto& t : variant.tiers)
    if (t.min_quantity <= quantity && (!best || t.min_quantity > best->min_quantity)) best = &t;
  if (best) return best->unit_price;
  if (variant.wholesale_price && !variant.wholesale_price->is_zero()) return *variant.wholesale_price;
  return variant.display_price;
}

// Dates are compared as text, which follows time order as long as both sides have the same
// fixed-width form. A bound that is absent sets no limit, and a scope other than the four named
// here matches no product.
bool promotion_applies(const PromotionFact& p, const VariantFacts& v, const std::string& now) {
  if (!p.is_active) return false;
  if (p.valid_from && now < *p.valid_from) return false;
  if (p.valid_until && now > *p.valid_until) return false;
  if (p.scope == "all") return true;
  if (p.scope == "category") return same_text_ignoring_case(p.scope_value, v.category);
  if (p.scope == "family") return same_text_ignoring_case(p.scope_value, v.family);
  if (p.scope == "brand") return same_text_ignoring_case(p.scope_value, v.brand);
  return false;
}

Money apply_discount(Money price, bool percentage, std::int64_t value) {
  WideInt off = value;
  if (percentage) {
    // price × value / 10 000 (value in hundredths of a per cent), half away from zero.
    const WideInt product = static_cast<WideInt>(price.cents()) * value;
    // For 15 % (1500) of 333 hundredths the product is 499500; with 5000 added the division gives
    // 50, where it would give 49 without.
    off = (product + 5000) / 10000;
  }
  // On 128 bits, and between 0 and the price: a discount never raises a price.
  const WideInt left = static_cast<WideInt>(price.cents()) - off;
  if (left <= 0) return Money();
  // A negative value would leave more than the price, so the price comes back unchanged. What
  // reaches the cast lies between 0 and the price and fits in 64 bits.
  return left >= price.cents() ? price : Money::from_cents(static_cast<std::int64_t>(left));
}

// The checks run in a fixed order and the first to fail is the one reported. List, floor and unit
// prices are per line unit, but tiers are reached in stock units: 3 packagings of 12 count as 36.
Result<LinePrice> price_line(const VariantFacts& v, const std::vector<PromotionFact>& promotions, const LineAsk& ask) {
  if (!v.is_active) return Error::bad_input("Cet article n'est plus actif.");
  if (is_stock_only_type(v.product_type))
    return Error::bad_input("Cet article n'est pas vendu : matière première ou consommable.");
  if (ask.quantity.milli() <= 0)
    return Error::bad_input("La quantité doit être supérieure à 0.")
        .field("quantity", "La quantité doit être supérieure à 0.");
  // The step is the smallest quantity sold, in thousandths: 1000 for a precision of 0, 10 for 2, 1
  // for 3. With a precision of 2, 1.255 is 1255, which leaves 5 over 10 and is refused.
  std::int64_t step = 1;
  for (int i = v.quantity_precision; i < 3; ++i) step *= 10;
  if (ask.quantity.milli() % step != 0) {
    const std::string text = v.quantity_precision == 0 ? "Cet article se vend par unité entière."
                                                       : "Quantité invalide : " + std::to_string(v.quantity_precision) +
                                                             " décimales au plus.";
    return Error::bad_input(text).field("quantity", text);
  }

  const Quantity factor = ask.packaging ? ask.packaging->factor : Quantity::from_units(1);
  const auto in_stock_units = times(ask.quantity, factor);
  if (!in_stock_units) return in_stock_units.error();
  const Quantity stock_quantity = in_stock_units.value();

  LinePrice out;
  Money per_stock_unit = v.display_price;
  out.source = "display";
  if (ask.wholesale) {
    per_stock_unit = wholesale_unit_price(v, stock_quantity);
    // Repeats the tests of wholesale_unit_price to name the price it chose, so the two must change
    // together or the source would no longer match the price.
    const bool tier = !v.tiers.empty() && [&] {
      for (const auto& t : v.tiers)
        if (t.min_quantity <= stock_quantity) return true;
      return false;
    }();
    if (tier)
      out.source = "tier";
    else if (v.wholesale_price && !v.wholesale_price->is_zero())
      out.source = "wholesale";
  }
  // The packaging's own price wins over any tier or wholesale price; without one, the price per
  // stock unit is scaled by the factor.
  if (ask.packaging && ask.packaging->display_price) {
    out.list_price = *ask.packaging->display_price;
    out.source = "packaging";
  } else {
    auto list = line_amount(per_stock_unit, factor);
    if (!list) return list.error();
    out.list_price = list.value();
  }
  // A packaging floor of 0 is taken as it is and means no floor; only an absent one falls back to
  // the article's.
  if (ask.packaging && ask.packaging->floor_price) {
    out.floor_price = *ask.packaging->floor_price;
  } else {
    auto floor = line_amount(v.floor_price, factor);
    if (!floor) return floor.error();
    out.floor_price = floor.value();
  }
  out.unit_price = out.list_price;

  // A negotiated price sets aside the promotions and also the need for a list price, which is
  // checked in the other branch only. A price of 0 passes when there is no floor or the floor is
  // approved.
  if (ask.negotiated_price) {
    const Money asked = *ask.negotiated_price;
    if (!ask.may_negotiate) return Error::forbidden("Vous n'avez pas le droit de modifier le prix d'une ligne.");
    if (!v.negotiable) return Error::bad_input("Le prix de cet article n'est pas négociable.");
    if (asked.is_negative())
      return Error::bad_input("Le prix ne peut pas être négatif.")
          .field("negotiated_price", "Le prix ne peut pas être négatif.");
    if (!out.floor_price.is_zero() && asked < out.floor_price && !ask.floor_approved)
      return Error::forbidden("Le prix proposé (" + format_gnf(asked) +
                              ") est sous le prix plancher. PIN d'un gérant ou d'un admin requis.");
    out.unit_price = asked;
    out.source = "negotiated";
  } else {
    if (out.list_price.is_zero() || out.list_price.is_negative())
      return Error::bad_input("Cet article n'a pas de prix de vente.");
    // Automatic promotions are retail offers; a wholesale customer already has the wholesale tariff.
    if (!ask.wholesale) {
      for (const auto& p : promotions) {
        if (!promotion_applies(p, v, ask.now)) continue;
        // Each promotion starts from the list price, not from the price already reduced, so they
        // do not add up: the lowest result is kept, and on a tie the first in the list.
        const Money discounted = apply_discount(out.list_price, p.percentage, p.value);
        if (discounted < out.unit_price) {
          out.unit_price = discounted;
          out.promotion_id = p.id;
          out.promotion_name = p.name;
        }
      }
    }
  }
  // The quantity here is the one asked for, in line units; stock_quantity would count the
  // packaging factor twice.
  auto line = http::line_total(out.unit_price, ask.quantity);
  if (!line) return Error(line.error()).field("quantity", line.error().message);
  out.line_total = line.value();
  return out;
}

std::optional<std::string> normalise_date_time(std::string_view text) {
  // Checks the length before it looks at a character, so a text that is too short is refused and
  // not read past its end.
  auto digits = [&](std::size_t at, std::size_t n) {
    if (text.size() < at + n) return false;
    for (std::size_t i = at; i < at + n; ++i)
      if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
  };
  if (!digits(0, 4) || text.size() < 10 || text[4] != '-' || !digits(5, 2) || text[7] != '-' || !digits(8, 2))
    return std::nullopt;
  const int month = (text[5] - '0') * 10 + (text[6] - '0');
  const int day = (text[8] - '0') * 10 + (text[9] - '0');
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  std::string out(text.substr(0, 10));
  if (text.size() == 10) return out + "T00:00:00";
  if ((text[10] != 'T' && text[10] != ' ') || !digits(11, 2) || text.size() < 16 || text[13] != ':' || !digits(14, 2))
    return std::nullopt;
  const int hour = (text[11] - '0') * 10 + (text[12] - '0');
  const int minute = (text[14] - '0') * 10 + (text[15] - '0');
  if (hour > 23 || minute > 59) return std::nullopt;
  std::string seconds = "00";
  // Marks where the unread part begins. Whatever is left after the seconds, the fraction and the
  // "Z" refuses the text: "2026-12-15T08:30:00+01:00" stops at 19 of its 25 characters.
  std::size_t rest = 16;
  if (text.size() >= 19 && text[16] == ':' && digits(17, 2)) {
    seconds = std::string(text.substr(17, 2));
    rest = 19;
  }
  // Fractions of a second and a final "Z" are accepted and dropped; any other time zone is not.
  if (rest < text.size() && text[rest] == '.') {
    ++rest;
    while (rest < text.size() && std::isdigit(static_cast<unsigned char>(text[rest]))) ++rest;
  }
  if (rest < text.size() && text[rest] == 'Z') ++rest;
  if (rest != text.size()) return std::nullopt;
  return out + "T" + std::string(text.substr(11, 2)) + ":" + std::string(text.substr(14, 2)) + ":" + seconds;
}

// Other multi-byte characters are copied as they are and keep their case.
std::string name_key(std::string_view name) {
  const std::string t = http::trim(std::string(name));
  std::string out;
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    const auto c = static_cast<unsigned char>(t[i]);
    if (c < 0x80) {
      out += static_cast<char>(std::tolower(c));
    } else if (c == 0xC3 && i + 1 < t.size()) {
      // À..Þ (but ×) are the capitals of à..þ, 0x20 further.
      auto b = static_cast<unsigned char>(t[i + 1]);
      // É is C3 89 and becomes C3 A9, which is é. The range stops at 0x9E because 0x9F is ß,
      // already a small letter.
      if (b >= 0x80 && b <= 0x9E && b != 0x97) b = static_cast<unsigned char>(b + 0x20);
      out += t[i];
      out += static_cast<char>(b);
      ++i;
    } else {
      out += t[i];
    }
  }
  return out;
}

// A value with no letter or digit left is skipped, so it adds no second dash, and with an empty
// prefix the first value opens the SKU. Trailing dashes are cut from each part before the join, so
// "M-" counts as "M".
std::string grid_sku(std::string_view prefix, const std::vector<std::string>& values) {
  auto part = [](std::string_view text) {
    auto out = plain_upper(text, true);
    while (!out.empty() && out.back() == '-') out.pop_back();
    return out;
  };
  std::string sku = part(prefix);
  for (const auto& v : values) {
    const auto p = part(v);
    if (p.empty()) continue;
    if (!sku.empty()) sku += '-';
    sku += p;
  }
  return sku;
}

std::string plain_letters(std::string_view text) { return plain_upper(text, false); }

}  // namespace zelko::catalogue
