// Loading deliverables and the gateway's command-line size query.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "host/sim_host.h"
#include "tests/host_support.h"

namespace {

using tovlex::host::Deliverable;
using tovlex::test::TempDir;

// The path is produced by a function because the scratch directory exists only while the test
// runs. The reason is a part of the message, not the whole of it.
struct LoadErrorCase {
  const char* name;
  std::function<std::filesystem::path(const TempDir&)> prepare;
  const char* reason;
};
void PrintTo(const LoadErrorCase& c, std::ostream* os) { *os << c.name; }

class DeliverableLoadError : public ::testing::TestWithParam<LoadErrorCase> {};

TEST_P(DeliverableLoadError, NamesTheFileAndTheReason) {
  TempDir dir;
  const std::filesystem::path path = GetParam().prepare(dir);
  try {
    Deliverable d(path);
    // FAIL returns from the test body and by default throws nothing, so the handler below sees
    // only errors from loading.
    FAIL() << "loaded " << path;
  } catch (const std::runtime_error& e) {
    const std::string message = e.what();
    // The path is searched for together with its quotes, so a shortened or extended path does not
    // match.
    EXPECT_NE(message.find("'" + path.string() + "'"), std::string::npos) << message;
    EXPECT_NE(message.find(GetParam().reason), std::string::npos) << message;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeliverableLoadError,
    ::testing::Values(
        LoadErrorCase{"Missing", [](const TempDir& d) { return d / "gone.mexa64"; }, "no such file"},
        LoadErrorCase{"Directory",
                      [](const TempDir& d) {
                        // The directory has a deliverable's file name, so existing under the right
                        // name is not enough to be accepted.
                        std::filesystem::create_directory(d / "dir.mexa64");
                        return d / "dir.mexa64";
                      },
                      "no such file"},
        LoadErrorCase{"NotASharedObject",
                      [](const TempDir& d) {
                        tovlex::test::writeText(d / "text.mexa64", "not a library\n");
                        return d / "text.mexa64";
                      },
                      "cannot load block"},
        LoadErrorCase{"NoGateway", [](const TempDir&) { return std::filesystem::path(TOVLEX_LIBMX_PATH); },
                      "exports no mexFunction"}),
    tovlex::test::CaseName());

TEST(Deliverable, NameIsTheFileStemEvenFromARelativePath) {
  const std::filesystem::path absolute = tovlex::test::echoBlockPath();
  const std::filesystem::path before = std::filesystem::current_path();
  // The working directory moves to the library's folder so that its bare file name resolves. A
  // name without a slash is a special case for dlopen, which looks it up on the library search
  // path.
  std::filesystem::current_path(absolute.parent_path());
  std::unique_ptr<Deliverable> d;
  EXPECT_NO_THROW(d = std::make_unique<Deliverable>(absolute.filename()));
  // The working directory belongs to the whole process, so it is restored before the fatal check
  // below can return. EXPECT_NO_THROW catches a failed load, so this line is still reached.
  std::filesystem::current_path(before);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->name(), "tovlex_echo_sf");
  EXPECT_NE(d->gateway(), nullptr);
}

TEST(SizeQuery, ReturnsTheWholeRecordTheBlockRegistered) {
  Deliverable echo(tovlex::test::echoBlockPath());
  const std::vector<double> sizes = echo.sizesQuery();
  // Fatal, because the entries below are read by index.
  ASSERT_EQ(sizes.size(), static_cast<std::size_t>(kSizesLength));
  EXPECT_EQ(sizes[kSizesInputPorts], 5);
  EXPECT_EQ(sizes[kSizesOutputPorts], 6);
  EXPECT_EQ(sizes[kSizesGeneratedCode], 1);
  EXPECT_EQ(sizes[kSizesDWork], 0);  // the query offers no DWork count
}

class DeliverableSizeQuery : public ::testing::TestWithParam<std::string> {};

// The query runs in simulation mode 1 without a DWork-count service, so
// registration stops at the DWork count.
TEST_P(DeliverableSizeQuery, StopsAtTheDWorkCount) {
  Deliverable d(tovlex::test::deliverable_path(GetParam()));
  EXPECT_EQ(d.name(), GetParam());
  const std::vector<double> sizes = d.sizesQuery();
  ASSERT_EQ(sizes.size(), static_cast<std::size_t>(kSizesLength));
  EXPECT_EQ(sizes[kSizesGeneratedCode], 1);
  // The expected value comes from a new SimStruct, so the check means "never set" without fixing a
  // number here.
  const auto unset = std::make_unique<SimStruct>();
  EXPECT_EQ(sizes[kSizesDWork], unset->sizes[kSizesDWork]);
}

INSTANTIATE_TEST_SUITE_P(Builds, DeliverableSizeQuery, ::testing::ValuesIn(tovlex::test::buildNames()),
                         tovlex::test::CaseName());

}  // namespace
