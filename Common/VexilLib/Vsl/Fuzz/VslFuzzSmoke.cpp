// A bounded, deterministic fuzz pass for ctest: mutates the formulas of the
// language's documented examples (bit flips, token splices, deep prefixes,
// crossovers) and feeds every mutant to the fuzz entry. Run under the address
// and undefined-behaviour sanitizers; any finding aborts the run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "VslFuzzEntry.h"

namespace {

// Main feeds each seed to the fuzz entry unchanged before any mutant. The length is measured up to
// the first NUL, so a seed cannot hold a zero byte. The letter b is spelled \x62 after \xff
// because a plain b would be read as one more hex digit of the escape.
const char* const kSeeds[] = {
    "1/", "<", ">", "1 // note", "1 // note\r\n+ 2", "1 // note\n+ 2", "1.25", "0.05", "5.", "1.2.5", ".5", "5h",
    "AND and", "_x", "#", "\"abc", "==", "> =", "><", "\"a\xff\x62\"", "1 + 2.7", "2.7 + 1", "1 = 1.5", "1.5 = 1",
    "7 / 2", "-7 / 2", "7.0 / 2", "1 + \"2\"", "1 + \"2.9\"", "1 + \"x\"", "\"a\" + 1", "\"a\" + 2.5",
    "\"abc\" < \"abd\"", "\"ab\" < \"abc\"", "\"B\" < \"a\"", "2 < 3", "2.5 < 3.0", "(2 < 3) + 1", "1.5 * (2 < 3)",
    "1.5 * (1 and 1)", "\"x\" + (1 and 1)", "d * 2", "d / 3", "d * \"2\"", "2 * d", "t + \"5h\"", "t + \"5 h\"",
    "t + \"1.5h\"", "t + \"-2h\"", "t + \"5hours\"", "t + 5", "t + \"5h more words\"", "t + \"5\"", "t + \"h\"",
    "t - t2", "t - d", "t - \"24h\"", "t > \"01/02/2024\"", "t < \"31/02/2024\"", "1 + 2 * 3", "(1 + 2) * 3",
    "10 - 4 - 3", "8 / 4 / 2", "-2 * 3", "- -2", "not 1 = 0", "1 or 0 and 0", "1 < 2 and 3 < 4", "1 and 2.5",
    "2.5 and 1", "typeof 1", "typeof 1.5", "typeof \"x\"", "typeof (1 < 2)", "typeof typeof 1", "1 + 2 3",
    "1 xor 0", "", "   ", "// c", ")", "1 +", "(1", "()", "-\"a\"", "\"a\" * 2", "x", "x.len()", "x.5", "#1",
    "p + bad", "1 / 0", "-2147483648 / -1", "1.0 / 0", "d / 0", "t + \"infh\"", "t + \"1e300h\"",
    "2147483647 + 1", "huge * huge", "dur < day", "txt + d", "c1 > 2 and c3 = \"Open\"", "m / -1", "n / z",
    "d * huge", "day - t", "s < \"\xff\"", "v + 1", "-v", "not v", "typeof v",
};

// A lone quote, a // or a carriage return changes how everything after it is read, so one
// insertion can turn the rest of a formula into a string or a comment, or end one.
const char* const kTokens[] = {"(",   ")",  "-",     "not ", "typeof ", " and ", " or ", "\"",  "//",   "\r",
                               "\n",  "1",  "2.5",   "\"5h\"", "t",     "d",     "x",    "s",   ".",    "/",
                               "*",   "+",  "<>",    ">=",   "<=",      "=",     "0",    "2147483648", "\xff",
                               "#",   "p",  "bad",   "huge", "\"01/02/2024\"", "4294967296", " ", "1e300", "n.len"};

class Rng {
public:
  std::uint32_t next() {
    // Unsigned overflow supplies the modulo 2^64 step of a linear congruential generator. The low
    // bits of such a state repeat quickly, so only the top 31 bits are returned.
    fState = fState * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(fState >> 33);
  }
  // A bound of zero gives 0 without a division and without advancing the state.
  std::uint32_t below(std::size_t n) { return n ? next() % static_cast<std::uint32_t>(n) : 0; }

private:
  // The constant start makes the sequence, and with it a finding, repeatable for the same build
  // and run count.
  std::uint64_t fState = 0x5eed5eedull;
};

template <class T, std::size_t N>
constexpr std::size_t countOf(T (&)[N]) {
  return N;
}

// The draw is 0 to 8, so inserting a token has two chances in nine. An empty string passes through
// the flip, overwrite, drop and repeat cases unchanged; the other cases accept it as it is.
void mutate(std::string& s, Rng& rng) {
  switch (rng.below(9)) {
    case 0:  // flip a bit
      if (!s.empty()) s[rng.below(s.size())] ^= static_cast<char>(1u << rng.below(8));
      break;
    case 1:  // any byte
      if (!s.empty()) s[rng.below(s.size())] = static_cast<char>(rng.below(256));
      break;
    case 2:
    case 3:  // a token somewhere
      s.insert(rng.below(s.size() + 1), kTokens[rng.below(countOf(kTokens))]);
      break;
    case 4:  // drop a range
      if (!s.empty()) {
        const std::size_t at = rng.below(s.size());
        // The count lies between 1 and the bytes that are left: with size 5 and at 3 it is 1 or 2.
        s.erase(at, 1 + rng.below(s.size() - at));
      }
      break;
    case 5:  // repeat a range
      if (!s.empty()) {
        const std::size_t at = rng.below(s.size());
        // substr shortens the part at the end of the string. For "1+2" with at 1 and length 2 the
        // part is "+2" and the result "1+2+2".
        const std::string part = s.substr(at, 1 + rng.below(8));
        s.insert(at, part);
      }
      break;
    case 6: {  // splice another seed
      const std::string other = kSeeds[rng.below(countOf(kSeeds))];
      // Drawing from size + 1 lets either cut fall at the very end, so the head may be the whole
      // string and the tail may be empty.
      s = s.substr(0, rng.below(s.size() + 1)) + " " + other.substr(rng.below(other.size() + 1));
      break;
    }
    case 7: {  // deep nesting in front
      static const char* const prefixes[] = {"(", "-", "not ", "typeof ", "- ("};
      const char* p = prefixes[rng.below(countOf(prefixes))];
      std::string front;
      // Mostly shallow; now and then past the nesting limit.
      const std::uint32_t k = 1 + rng.below(rng.below(8) == 0 ? 300 : 24);
      for (std::uint32_t i = 0; i < k; ++i) front += p;
      s = front + s;
      break;
    }
    default:  // cut the end
      s.resize(rng.below(s.size() + 1));
      break;
  }
  // A mutant can be the start of the next one, so without this cap repeats and prefixes could pile
  // up over a long run.
  if (s.size() > 4096) s.resize(4096);
}

}  // namespace

int main(int argc, char** argv) {
  // An argument that does not start with a number gives 0, which runs the seeds alone.
  const long runs = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100000;
  Rng rng;
  std::string previous;
  for (const char* seed : kSeeds)
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(seed), std::char_traits<char>::length(seed));
  for (long i = 0; i < runs; ++i) {
    // Mostly fresh mutants of a seed, sometimes a further step from the last one.
    std::string input = (rng.below(4) == 0 && !previous.empty()) ? previous : kSeeds[rng.below(countOf(kSeeds))];
    // The step count k is drawn once, in the loop's initialiser, and is 1 to 4.
    for (std::uint32_t m = 0, k = 1 + rng.below(4); m < k; ++m) mutate(input, rng);
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    previous = std::move(input);
  }
  // Reached only without a finding: a broken invariant aborts inside the entry, and an exception
  // that escapes it is not caught here.
  std::printf("vsl fuzz smoke: %ld inputs, no finding\n", runs + static_cast<long>(countOf(kSeeds)));
  return 0;
}
