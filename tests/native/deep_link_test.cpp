// The links the program was started with reach the page: through get_current, and as the new-URL event once
// the page listens for it.
#include "framework/plugins/deep_link.h"

#include <gtest/gtest.h>

#include "framework/headless/test_driver.h"
#include "manifest/app_manifest.h"

namespace quellary {
namespace {

using fw::Json;

// Starts a program with only the deep-link plugin added and checks how a link on the command line
// reaches the page. A test calls start first, then listens or asks through the driver, and reads
// what was sent from the recorder. That recorder keeps a history, so an expected list covers
// everything sent since the start.
class DeepLinkTest : public ::testing::Test {
 protected:
  void start(std::vector<std::string> command_line) {
    fw::Builder builder(driver.backend_factory());
    builder.plugin(fw::plugins::deep_link_started_with(std::move(command_line)));
    ASSERT_TRUE(driver.start(std::move(builder), manifest::build_app_manifest(fw::AssetTable{})));
  }
  std::vector<Json> new_url_payloads() {
    (void)driver.invoke("round-trip");  // what was posted to the GUI thread has been delivered
    std::vector<Json> out;
    for (const auto& e : driver.recorder().events()) {
      if (e.event == fw::plugins::kNewUrlEvent && e.window_label == "main") out.push_back(e.payload);
    }
    return out;
  }
  fw::headless::TestDriver driver;
};

TEST_F(DeepLinkTest, TheStartLinkIsSentWhenThePageListensAndAnsweredByGetCurrent) {
  // Only the third argument begins with the lower-case scheme. The link of another scheme and the
  // one with a capital Q are left out, so one entry remains.
  start({"/usr/bin/quellary", "--flag", "quellary://auth?code=1|2", "https://elsewhere", "Quellary://no"});
  EXPECT_TRUE(new_url_payloads().empty());  // nobody listened yet

  (void)driver.invoke("plugin:event|listen", Json{{"event", "some-other-event"}});
  EXPECT_TRUE(new_url_payloads().empty());

  (void)driver.invoke("plugin:event|listen", Json{{"event", fw::plugins::kNewUrlEvent}});
  EXPECT_EQ(new_url_payloads(), std::vector<Json>{Json::array({"quellary://auth?code=1|2"})});

  auto current = driver.invoke("plugin:deep-link|get_current");
  ASSERT_TRUE(current.ok) << current.value.dump();
  EXPECT_EQ(current.value, Json::array({"quellary://auth?code=1|2"}));
}

TEST_F(DeepLinkTest, WithoutAStartLinkNothingIsSentAndGetCurrentIsNull) {
  start({"/usr/bin/quellary"});
  (void)driver.invoke("plugin:event|listen", Json{{"event", fw::plugins::kNewUrlEvent}});
  EXPECT_TRUE(new_url_payloads().empty());
  auto current = driver.invoke("plugin:deep-link|get_current");
  ASSERT_TRUE(current.ok);
  // A default-constructed Json is null, so the page gets null here and not an empty array.
  EXPECT_EQ(current.value, Json());
}

}  // namespace
}  // namespace quellary
