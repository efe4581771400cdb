/*
 * Decides which tokens are worth looking up and how much of a name or label the public sees. Both
 * masks share one word walker and differ only in how many leading code points of each word they
 * keep.
 */
#include "verify/rules.hpp"

#include <cctype>
#include <vector>

namespace zelko::verify {

namespace {

const char* kBullet = "\u2022";

// Splits UTF-8 text into code points (bytes of each), so masking never cuts a letter in two.
std::vector<std::string> code_points(std::string_view word) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < word.size();) {
    const auto c = static_cast<unsigned char>(word[i]);
    // The lead byte gives the length: "é" starts with 0xC3, and 0xC3 >> 5 is 6, hence 2 bytes. A
    // stray continuation byte counts as 1, so the loop still advances.
    const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    out.emplace_back(word.substr(i, len));
    i += len;
  }
  return out;
}

template <class Keep>
std::string mask_words(std::string_view text, Keep keep) {
  std::string out;
  std::size_t start = 0;
  // `<=` lets an empty text or a trailing space yield one last empty word; the break below ends
  // the loop.
  while (start <= text.size()) {
    auto end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const auto cps = code_points(text.substr(start, end - start));
    const std::size_t kept = keep(cps);
    for (std::size_t i = 0; i < cps.size(); ++i) out += i < kept ? cps[i] : kBullet;
    if (end == text.size()) break;
    out += ' ';
    start = end + 1;
  }
  return out;
}

bool all_digits(const std::vector<std::string>& cps) {
  for (const auto& c : cps)
    if (c.size() != 1 || c[0] < '0' || c[0] > '9') return false;
  return true;
}

}  // namespace

bool plausible_token(const std::string& token) {
  if (token.size() < 16 || token.size() > 64) return false;
  for (char c : token)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  return true;
}

std::string mask_name(std::string_view text) {
  return mask_words(text, [](const std::vector<std::string>& cps) { return std::min<std::size_t>(1, cps.size()); });
}

std::string mask_label(std::string_view text) {
  return mask_words(text, [](const std::vector<std::string>& cps) {
    // "2500" stays whole as digits, while "Sable" keeps (5 + 1) / 2 = 3 letters: "Sab••".
    if (cps.size() <= 3 || all_digits(cps)) return cps.size();
    return (cps.size() + 1) / 2;
  });
}

}  // namespace zelko::verify
