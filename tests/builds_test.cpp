// The eighteen build definitions: each one's block class, rate, names and
// platform, and four checksum words of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "builds/mexa64/tovlex_mclass_10000_sf.h"
#include "builds/mexa64/tovlex_mclass_12800_sf.h"
#include "builds/mexa64/tovlex_mclass_4000_sf.h"
#include "builds/mexa64/tovlex_pclass_10000_sf.h"
#include "builds/mexa64/tovlex_pclass_12800_sf.h"
#include "builds/mexa64/tovlex_pclass_4000_sf.h"
#include "builds/mexw32/tovlex_mclass_10000_sf.h"
#include "builds/mexw32/tovlex_mclass_12800_sf.h"
#include "builds/mexw32/tovlex_mclass_4000_sf.h"
#include "builds/mexw32/tovlex_pclass_10000_sf.h"
#include "builds/mexw32/tovlex_pclass_12800_sf.h"
#include "builds/mexw32/tovlex_pclass_4000_sf.h"
#include "builds/mexw64/tovlex_mclass_10000_sf.h"
#include "builds/mexw64/tovlex_mclass_12800_sf.h"
#include "builds/mexw64/tovlex_mclass_4000_sf.h"
#include "builds/mexw64/tovlex_pclass_10000_sf.h"
#include "builds/mexw64/tovlex_pclass_12800_sf.h"
#include "builds/mexw64/tovlex_pclass_4000_sf.h"

namespace tovlex {
namespace {

// Turns the compile-time build types into plain values that two tests can loop over. definition
// checks one build's block type while compiling and copies its constants into this struct,
// add_platform appends six of them, and all_definitions joins the three platforms. The order of
// that list is a contract: the first test works out the class and rate it expects from an
// element's position alone. The second test ignores order and pools the checksum words.
struct Definition {
  std::string deliverable;  // file name
  std::string sfunction;
  std::string model;
  int fsamp;
  Platform platform;
  bool mclass;
  std::vector<std::uint32_t> checksum;
};

// Reads the constants of one build type; the extension is passed in because it is joined to the
// S-function name to form the file name.
template <class Build>
Definition definition(const std::string& extension) {
  using Block = typename Build::Block;
  // The constant may share its name with the namespace, since a name before :: is looked up among
  // namespaces and types, not variables.
  constexpr bool mclass = std::is_same_v<Block, mclass::Block<Build>>;
  // A build whose Block is neither of the two class templates stops the compilation here, so a
  // false mclass does mean the P class.
  static_assert(mclass || std::is_same_v<Block, pclass::Block<Build>>);
  static_assert(std::is_same_v<typename Block::R, Rate<Build::kFsamp>>);
  static_assert(Block::P == Build::kPlatform);
  return {std::string(Build::kSFunctionName) + extension,
          Build::kSFunctionName,
          Build::kModelName,
          Build::kFsamp,
          Build::kPlatform,
          mclass,
          {std::begin(Build::kChecksum), std::end(Build::kChecksum)}};
}

// The six definitions of one platform's folder.
template <class P12800, class P10000, class P4000, class M12800, class M10000, class M4000>
void add_platform(std::vector<Definition>& all, const std::string& extension) {
  // P class before M class, and 12800, 10000, 4000 within each: the positions the first test
  // counts on.
  for (Definition d :
       {definition<P12800>(extension), definition<P10000>(extension), definition<P4000>(extension),
        definition<M12800>(extension), definition<M10000>(extension), definition<M4000>(extension)}) {
    // Elements of a braced list are const, so d is a copy made by the loop, and that copy can be
    // moved from.
    all.push_back(std::move(d));
  }
}

std::vector<Definition> all_definitions() {
  std::vector<Definition> all;
  // The compiler accepts these arguments in another order; the position checks in the first test
  // are what notice a swap.
  add_platform<mexa64::tovlex_pclass_12800_sf, mexa64::tovlex_pclass_10000_sf, mexa64::tovlex_pclass_4000_sf,
               mexa64::tovlex_mclass_12800_sf, mexa64::tovlex_mclass_10000_sf, mexa64::tovlex_mclass_4000_sf>(
      all, ".mexa64");
  add_platform<mexw64::tovlex_pclass_12800_sf, mexw64::tovlex_pclass_10000_sf, mexw64::tovlex_pclass_4000_sf,
               mexw64::tovlex_mclass_12800_sf, mexw64::tovlex_mclass_10000_sf, mexw64::tovlex_mclass_4000_sf>(
      all, ".mexw64");
  add_platform<mexw32::tovlex_pclass_12800_sf, mexw32::tovlex_pclass_10000_sf, mexw32::tovlex_pclass_4000_sf,
               mexw32::tovlex_mclass_12800_sf, mexw32::tovlex_mclass_10000_sf, mexw32::tovlex_mclass_4000_sf>(
      all, ".mexw32");
  return all;
}

TEST(BuildDefinitions, ClassRateNamesAndPlatform) {
  const std::vector<Definition> all = all_definitions();
  // An assertion that ends the test, because the positions below mean nothing in a list of another
  // length.
  ASSERT_EQ(all.size(), 18u);
  const int rates[] = {12800, 10000, 4000};
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Definition& d = all[i];
    SCOPED_TRACE(d.deliverable);
    // Element 10, for example, has 10 % 6 = 4, so M class, and 10 % 3 = 1, so 10000 samples per
    // second.
    const bool mclass = (i % 6) >= 3;
    const int fsamp = rates[i % 3];
    const std::string model =
        std::string(mclass ? "tovlex_mclass_" : "tovlex_pclass_") + std::to_string(fsamp);
    EXPECT_EQ(d.mclass, mclass);
    EXPECT_EQ(d.fsamp, fsamp);
    EXPECT_EQ(d.model, model);
    EXPECT_EQ(d.sfunction, model + "_sf");
    // The .mexa64 and .mexw64 builds share the 64-bit platform value, so the extension decides
    // between two cases, not three.
    EXPECT_EQ(d.platform, d.deliverable.ends_with(".mexw32") ? Platform::k32Bit : Platform::k64Bit);
  }
}

// 72 words, no two alike: no build shares a word with another, nor repeats
// one of its own.
TEST(BuildDefinitions, EveryBuildHasItsOwnChecksumWords) {
  std::set<std::uint32_t> words;
  for (const Definition& d : all_definitions()) {
    // Checked before the words are pooled, so that 18 builds of 4 words give the 72 expected at
    // the end.
    ASSERT_EQ(d.checksum.size(), 4u);
    for (std::uint32_t w : d.checksum)
      EXPECT_TRUE(words.insert(w).second) << d.deliverable << std::hex << " 0x" << w;
  }
  EXPECT_EQ(words.size(), 72u);
}

}  // namespace
}  // namespace tovlex
