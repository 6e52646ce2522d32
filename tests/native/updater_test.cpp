// The updater against a release feed on the loopback interface, with packages signed by a key made for the
// test: checks, signed downloads that replace a stand-in program file, refusals that leave it alone, and the
// restart into the replaced program.
#include "framework/plugins/updater/updater.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "framework/headless/test_driver.h"
#include "framework/plugins/process/process.h"
#include "framework/plugins/updater/http_fetch.h"
#include "framework/plugins/updater/minisign.h"
#include "framework/plugins/updater/release_feed.h"
#include "loopback_http_server.h"
#include "manifest/app_manifest.h"
#include "minisign_fixture.h"
#include "temp_home.h"

namespace quellary {
namespace {

using fw::Json;
namespace fs = std::filesystem;

constexpr std::string_view kOldProgram = "#!/bin/sh\necho 'version 1.4.1'\n";
// The channel argument given to downloads, and also the event name under which their progress
// messages are recorded. The form is "__channel__:" and an id; a plain word in its place is
// refused as an invalid argument.
constexpr const char* kChannel = "__channel__:7";

// Bytes that are not all alike, so a change anywhere in them shows.
std::string package_of(std::size_t size) {
  // A xorshift generator with a fixed start gives the same bytes on each run, so a signature and a
  // later comparison can rebuild the same package from its size alone. The start must not be zero:
  // shifts and exclusive-ors of zero stay zero, and the package would be one repeated byte.
  std::string bytes(size, '\0');
  std::uint32_t state = 2463534242u;
  for (auto& b : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // Keeps the low eight bits of the 32-bit state, so zero bytes, line ends and bytes above 127
    // can occur and a text conversion on the way would show.
    b = static_cast<char>(state);
  }
  return bytes;
}

// An array nested `depth` levels deep, with a number at the bottom.
Json nested(int depth) {
  // Wraps from the inside out: nested(2) goes from 1 to [1] to [[1]]. The old value is moved into
  // the new array before the result is assigned back.
  Json value = 1;
  for (int i = 0; i < depth; ++i) value = Json::array({std::move(value)});
  return value;
}

// Reads in binary and reports no error: a file that cannot be opened gives an empty string, which
// then fails the comparison with the expected content.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// ------------------------------------------------------------------------------------------ signatures

TEST(MinisignTest, SignaturesOfTheTrustedKeyVerifyInBothForms) {
  // Minisign has two signature forms: the prehashed one signs a BLAKE2b hash of the data, the
  // legacy one signs the data itself. A release may carry either, so one key has to verify both
  // over the same 5000 bytes.
  testing::MinisignKey key;
  auto trusted = fw::updater::parse_public_key(key.manifest_pubkey());
  ASSERT_TRUE(trusted) << trusted.error();
  const std::string data = package_of(5000);
  EXPECT_TRUE(fw::updater::verify_signature(data, key.signature(data, /*prehashed=*/true), *trusted));
  EXPECT_TRUE(fw::updater::verify_signature(data, key.signature(data, /*prehashed=*/false), *trusted));
  EXPECT_TRUE(fw::updater::verify_signature("", key.signature(""), *trusted));
}

// Each case breaks one link of the proof: the data, the key, the key id, the trusted comment or
// the encoding. The expected error differs by link, so a case refused for the wrong reason fails
// too.
TEST(MinisignTest, SignaturesThatDoNotProveThePackageAreRefused) {
  testing::MinisignKey key, stranger;
  auto trusted = *fw::updater::parse_public_key(key.manifest_pubkey());
  const std::string data = package_of(3000);
  std::string tampered = data;
  // Flips one bit inside the 3000 bytes and leaves the length alone, so nothing but the signature
  // can tell the two packages apart.
  tampered[1234] ^= 1;
  // The signature is kept and only the trusted comment is changed.
  std::string text = key.signature_text(data);
  // Both texts are ten characters long, so just the colon changes and the other lines keep their
  // places. The fixture's text has to contain "timestamp:"; without it find returns npos and
  // replace throws.
  const auto comment = text.find("timestamp:");
  std::string changed_comment = text;
  changed_comment.replace(comment, 10, "timestamp;");

  struct Case {
    const char* what;
    std::string data;
    std::string signature;
    const char* error;
  };
  // The two cases with another key take different paths. With its own id the stranger is turned
  // away by the id comparison; with the trusted id copied it passes that and fails in the
  // signature arithmetic. The record cut short keeps the first line, 19 characters of the second
  // and everything from the second line's end onwards, so the line count stays right and the
  // record alone is too short.
  const Case cases[] = {
      {"tampered package", tampered, key.signature(data), "does not match the downloaded package"},
      {"tampered package, legacy form", tampered, key.signature(data, false),
       "does not match the downloaded package"},
      {"another key", data, stranger.signature(data), "key that this program does not trust"},
      {"another key claiming the trusted key id", data, stranger.with_key_id_of(key).signature(data),
       "does not match the downloaded package"},
      {"changed trusted comment", data, testing::base64(changed_comment), "trusted comment does not match"},
      {"no signature", data, "", "The update has no signature"},
      {"not base64", data, "not base64!", "not in the minisign format"},
      {"base64 of something else", data, testing::base64("hello\nworld\n"), "not in the minisign format"},
      {"signature record cut short", data,
       testing::base64(text.substr(0, text.find('\n') + 20) +
                       text.substr(text.find('\n', text.find('\n') + 1))),
       "not in the minisign format"},
  };
  // ASSERT_FALSE leaves the test at the first accepted case, so error() is read from failed
  // results only. The texts are matched as substrings, and the label says which row failed.
  for (const auto& c : cases) {
    auto verified = fw::updater::verify_signature(c.data, c.signature, trusted);
    ASSERT_FALSE(verified) << c.what;
    EXPECT_NE(verified.error().find(c.error), std::string::npos) << c.what << ": " << verified.error();
  }
}

TEST(MinisignTest, ThePublicKeyIsReadFromTheManifestForm) {
  // The program's own configured key has the form the manifest promises.
  const auto manifest = manifest::build_app_manifest(fw::AssetTable{});
  // Parses the key from the manifest the program is built with, so a badly pasted key fails here
  // and not at a user's first download.
  EXPECT_TRUE(fw::updater::parse_public_key(manifest.plugins["updater"]["pubkey"].get<std::string>()));

  testing::MinisignKey key;
  const std::string text = key.public_key_text();
  const std::string second_line = text.substr(text.find('\n') + 1);
  // A minisign key record is a two-letter algorithm, an eight-byte key id and a 32-byte key, 42
  // bytes in all. "Ed12345678" stops after the id. "XX" with 40 letters has the full 42 bytes but
  // an algorithm that is not "Ed", so it shows that the length is not the sole test.
  const std::string cases[] = {
      "",
      "not base64!",
      testing::base64(second_line),                                                      // no comment line
      testing::base64("untrusted comment: x\n" + testing::base64("Ed12345678") + "\n"),  // record too short
      testing::base64("untrusted comment: x\n" + testing::base64("XX" + std::string(40, 'k')) + "\n"),
  };
  for (const auto& value : cases) {
    auto parsed = fw::updater::parse_public_key(value);
    ASSERT_FALSE(parsed) << value;
    EXPECT_EQ(parsed.error(), "The updater's public key is not a minisign public key");
  }
}

// ------------------------------------------------------------------------------------ the feed's form

TEST(ReleaseFeedTest, ThePlatformKeyNamesThisMachine) {
  // The expected key is built from the running kernel's machine name, for example "linux-x86_64"
  // on a 64-bit PC, so the test holds on other processors too.
  utsname machine{};
  ASSERT_EQ(::uname(&machine), 0);
  EXPECT_EQ(fw::updater::current_platform_key(), std::string("linux-") + machine.machine);
}

// The platform is passed as fixed text to the parser, so these cases do not depend on the machine
// that runs them.
TEST(ReleaseFeedTest, DescriptionsThatLackWhatAnUpdateNeedsAreRefused) {
  const Json entry{{"url", "https://host/pkg"}, {"signature", "c2ln"}};
  // Starts from a complete feed and overwrites or adds one member, so the refusal can come from
  // that member alone. with("version", 15), for instance, keeps a good platform entry and has a
  // number where text is required.
  auto with = [&](const char* key, Json value) {
    Json feed{{"version", "1.5.0"}, {"platforms", {{"linux-x86_64", entry}}}};
    feed[key] = std::move(value);
    return feed.dump();
  };
  struct Case {
    std::string text;
    const char* error;
  };
  // The oversized values sit clearly above their limits: a version of 306 characters against 256,
  // an address of 5013 against 4096, a signature of 9000 against 8192. The 40 nested arrays are in
  // a member the parser has no use for, so the depth limit covers the whole document and not just
  // the members it reads.
  const Case cases[] = {
      {"<html>oops</html>", "is not valid JSON"},
      {"", "is not valid JSON"},
      {"[1, 2]", "is not a JSON object"},
      {Json{{"platforms", {{"linux-x86_64", entry}}}}.dump(), "has no \"version\" text"},
      {with("version", 15), "has no \"version\" text"},
      {with("version", "1.5"), "version \"1.5\" is not a semantic version"},
      {with("version", "v1.5.0"), "is not a semantic version"},
      {with("notes", Json::array()), "\"notes\" is not a text"},
      {with("pub_date", "yesterday"), "pub_date \"yesterday\" is not an RFC 3339 date"},
      {with("pub_date", "2024-13-01T00:00:00Z"), "is not an RFC 3339 date"},
      {with("platforms", "linux-x86_64"), "has no \"platforms\" object"},
      {with("platforms", {{"windows-x86_64", entry}}), "has no package for platform linux-x86_64"},
      {with("platforms", {{"linux-x86_64", {{"signature", "c2ln"}}}}),
       "has no \"url\" text for platform linux-x86_64"},
      {with("platforms", {{"linux-x86_64", {{"url", "https://host/pkg"}}}}),
       "has no \"signature\" text for platform linux-x86_64"},
      // Sizes no release needs: refused before anything looks at what they hold.
      {with("pub_date", "2024-05-01T12:00:00." + std::string(60'000, '5') + "Z"),
       "\"pub_date\" is longer than 64 characters"},
      {with("version", "1.5.0-" + std::string(300, 'a')), "\"version\" is longer than 256 characters"},
      {with("notes", std::string(70'000, 'n')), "\"notes\" is longer than 65536 characters"},
      {with("platforms",
            {{"linux-x86_64", {{"url", "https://host/" + std::string(5000, 'p')}, {"signature", "c2ln"}}}}),
       "\"url\" is longer than 4096 characters"},
      {with("platforms",
            {{"linux-x86_64", {{"url", "https://host/pkg"}, {"signature", std::string(9000, 'A')}}}}),
       "\"signature\" is longer than 8192 characters"},
      {with("extra", nested(40)), "nests deeper than 32 levels"},
  };
  for (const auto& c : cases) {
    auto release = fw::updater::parse_release(c.text, "linux-x86_64");
    ASSERT_FALSE(release) << c.text;
    EXPECT_NE(release.error().find(c.error), std::string::npos) << c.text << ": " << release.error();
  }
  // An accepted date is handed on as written, with its fraction and +02:00 offset and no
  // conversion to UTC. Notes that are absent stay nullopt, which lets the check leave out "body".
  auto dated = fw::updater::parse_release(with("pub_date", "2024-05-01T12:30:00.5+02:00"), "linux-x86_64");
  ASSERT_TRUE(dated) << dated.error();
  EXPECT_EQ(dated->pub_date, "2024-05-01T12:30:00.5+02:00");
  EXPECT_EQ(dated->notes, std::nullopt);
  // An unknown member is no reason for refusal by itself: 20 levels under the top object stay
  // below the limit of 32.
  auto nested_within_reason = fw::updater::parse_release(with("extra", nested(20)), "linux-x86_64");
  EXPECT_TRUE(nested_within_reason) << nested_within_reason.error();
}

TEST(ReleaseFeedTest, PublicationDatesAreRfc3339DateTimes) {
  // RFC 3339 allows lower-case t and z, a space between date and time, and second 60 for a leap
  // second. It demands an offset, at least one digit after a decimal point and two digits for the
  // offset's hour. The refused rows each miss one of these, leave a field's range or carry
  // trailing text.
  const std::pair<const char*, bool> cases[] = {
      {"2024-05-01T12:00:00Z", true},
      {"2024-05-01t12:00:00z", true},
      {"2024-05-01 23:59:60.123456789-07:30", true},
      {"0000-12-31T00:00:00+00:00", true},
      {"2024-05-01T12:00:00", false},
      {"2024-05-01T12:00:00.Z", false},
      {"2024-05-01T24:00:00Z", false},
      {"2024-00-01T12:00:00Z", false},
      {"2024-05-32T12:00:00Z", false},
      {"2024-05-01T12:00:00+2:00", false},
      {"2024-05-01T12:00:00Zjunk", false},
      {"24-05-01T12:00:00Z", false},
      {"", false},
  };
  // The date is the one thing that varies, so ok() has to equal the expected verdict. EXPECT lets
  // the remaining dates run after a mismatch.
  for (const auto& [date, valid] : cases) {
    const Json feed{{"version", "1.5.0"},
                    {"pub_date", date},
                    {"platforms", {{"linux-x86_64", {{"url", "https://host/pkg"}, {"signature", "c2ln"}}}}}};
    EXPECT_EQ(fw::updater::parse_release(feed.dump(), "linux-x86_64").ok(), valid) << date;
  }
}

TEST(UpdateUrlTest, OnlyHttpsOrPlainHttpToThisMachineIsRead) {
  const char* allowed[] = {"https://downloads.example/latest.json", "HTTPS://downloads.example/x",
                           "http://127.0.0.1:8080/latest.json",     "http://[::1]:9/x",
                           "http://localhost/latest.json",          "http://LocalHost:1/x"};
  for (const char* url : allowed) EXPECT_TRUE(fw::updater::check_update_url(url)) << url;
  const char* refused[] = {"http://downloads.example/latest.json",
                           "http://127.0.0.2/x",
                           "http://127.0.0.1.downloads.example/x",
                           "http://localhost@downloads.example/x",
                           "ftp://downloads.example/x",
                           "file:///usr/bin/quellary",
                           "downloads.example/latest.json",
                           ""};
  for (const char* url : refused) {
    auto checked = fw::updater::check_update_url(url);
    EXPECT_FALSE(checked) << url;
  }
}

// ------------------------------------------------------------------------------------------ the plugin

struct Relaunched {
  // The arguments the process plugin gave to its relaunch callback, kept so that the test can
  // compare them after the restart.
  fs::path executable;
  std::vector<std::string> argv;
};

// Gives each test its own folder, program file, server, signing key and headless driver. A test
// calls start() once, then usually offer() for a rid and call() to act on it. Members are
// destroyed in reverse order of declaration, so their order below matters.
class UpdaterTest : public ::testing::Test {
 protected:
  UpdaterTest() {
    // The stream is a temporary and closes at the end of this statement, so the whole script is on
    // disk before its mode is set. The install test later expects the same 0755 on the replaced
    // file.
    std::ofstream(program_, std::ios::binary) << kOldProgram;
    ::chmod(program_.c_str(), 0755);
  }

  // Null settings mean the usual case, this server as the one endpoint and the fixture's key as
  // the trusted one. Tests of other endpoints or keys pass the whole object, since it replaces the
  // manifest's updater entry and is not merged into it.
  void start(Json settings = Json(),
             std::size_t max_package_bytes = fw::plugins::UpdaterOptions{}.max_package_bytes) {
    if (settings.is_null()) {
      settings = {{"endpoints", Json::array({server.url("/latest.json")})},
                  {"pubkey", key.manifest_pubkey()}};
    }
    // The rest of the manifest is the real one, so the running version is the program's own,
    // 1.4.1, and the feeds in these tests are compared with that.
    auto manifest = manifest::build_app_manifest(fw::AssetTable{});
    manifest.plugins["updater"] = std::move(settings);
    fw::Builder builder(driver.backend_factory());
    // Both plugins get the same program_ path: the updater replaces that file and the process
    // plugin restarts it. The fixed platform makes the updater pick the "linux-x86_64" entry on
    // any machine. The callback stands where a real start would be, and since a promise takes one
    // value, a test can restart once.
    builder
        .plugin(fw::plugins::updater(
            {.executable = program_, .platform = "linux-x86_64", .max_package_bytes = max_package_bytes}))
        .plugin(fw::plugins::process(
            {program_, argv_, [this](const fs::path& exe, const std::vector<std::string>& argv) {
               relaunched_.set_value({exe, argv});
               return fw::Status{};
             }}));
    ASSERT_TRUE(driver.start(std::move(builder), std::move(manifest)));
  }

  // Lists a second platform before the one under test, so a reader that took the first entry would
  // get the wrong address.
  static Json feed(const std::string& version, const std::string& url, const std::string& signature) {
    return Json{{"version", version},
                {"notes", "Faster uploads"},
                {"pub_date", "2024-05-01T12:00:00Z"},
                {"platforms",
                 {{"linux-aarch64", {{"url", "https://elsewhere.example/arm"}, {"signature", "c2ln"}}},
                  {"linux-x86_64", {{"url", url}, {"signature", signature}}}}}};
  }

  // Serves a release of `package` signed with `signature`, checks for it and returns its rid.
  std::uint64_t offer(const std::string& package, const std::string& signature,
                      testing::LoopbackHttpServer::Answer package_answer = {}) {
    // The caller chooses status, headers and whether a length is announced; the body is filled in
    // here, so a test cannot serve one package and describe another by mistake.
    package_answer.body = package;
    server.serve("/pkg", std::move(package_answer));
    // A path served again gets the new answer, which lets one test make several offers in a row.
    server.serve("/latest.json", feed("1.5.0", server.url("/pkg"), signature).dump());
    auto checked = driver.invoke("plugin:updater|check");
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return one. A failed check is recorded and gives rid 0.
    EXPECT_TRUE(checked.ok) << checked.value.dump();
    EXPECT_TRUE(checked.value.is_object()) << checked.value.dump();
    return checked.value.is_object() ? checked.value["rid"].get<std::uint64_t>() : 0;
  }

  fw::CommandReply call(const char* command, std::uint64_t rid) {
    return driver.invoke(std::string("plugin:updater|") + command, Json{{"rid", rid}, {"onEvent", kChannel}});
  }

  std::vector<Json> channel_messages() {
    (void)driver.invoke("round-trip");  // what was posted to the GUI thread has been delivered
    // Keeps the events sent to the main window under the channel's name, in the order recorded. It
    // collects from the whole test so far, so a test with several downloads would see their
    // messages together.
    std::vector<Json> out;
    for (const auto& e : driver.recorder().events()) {
      if (e.window_label == "main" && e.event == kChannel) out.push_back(e.payload);
    }
    return out;
  }

  // Directory order is unspecified. That does no harm here, as the results are compared with a
  // list of one name.
  std::vector<std::string> folder_entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) names.push_back(entry.path().filename());
    return names;
  }

  // Looks at the folder as well as the file, so a temporary or half-written package left beside
  // the program fails the test even when the program itself is intact.
  void expect_program_untouched() const {
    EXPECT_EQ(read_file(program_), kOldProgram);
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"quellary"});
  }

  // Declared before program_, whose path is built from it.
  testing::TempDir dir_;
  const fs::path program_ = dir_.path() / "quellary";
  // The command line the process plugin is told the program was started with; the restart has to
  // pass it on unchanged.
  const std::vector<std::string> argv_{"quellary", "--minimized"};
  testing::LoopbackHttpServer server;
  testing::MinisignKey key;
  // Set by the relaunch callback and waited on by the test, as the restart may happen after the
  // command has already answered.
  std::promise<Relaunched> relaunched_;
  fw::headless::TestDriver driver;  // last: stops before the server and the folder go
};

TEST_F(UpdaterTest, AFeedThatIsNotNewerOffersNothing) {
  start();
  // By semantic versioning a pre-release comes before its release, so 1.4.1-beta.2 is older than
  // the running 1.4.1. Build metadata does not count in the order, so 1.4.1+build.7 is equal and
  // not newer.
  for (const char* version : {"1.4.1", "1.4.0", "1.4.1-beta.2", "0.9.9", "1.4.1+build.7"}) {
    server.serve("/latest.json", feed(version, server.url("/pkg"), "c2ln").dump());
    auto checked = driver.invoke("plugin:updater|check");
    ASSERT_TRUE(checked.ok) << version << ": " << checked.value.dump();
    // Being up to date is a success with a null value, not an error, and the page can tell the two
    // apart.
    EXPECT_EQ(checked.value, Json()) << version;
  }
}

TEST_F(UpdaterTest, ANewerVersionIsOfferedWithItsDetails) {
  start();
  const auto description = feed("1.5.0", server.url("/pkg"), "c2ln");
  server.serve("/latest.json", description.dump());
  auto checked = driver.invoke("plugin:updater|check");
  ASSERT_TRUE(checked.ok) << checked.value.dump();
  ASSERT_TRUE(checked.value["rid"].is_number_unsigned());
  // The rid is unpredictable, so it is taken from the reply and compared with itself; the other
  // members are exact. "date" and "body" come from the feed's pub_date and notes, and rawJson is
  // the whole description, the other platform's entry included.
  EXPECT_EQ(checked.value, (Json{{"rid", checked.value["rid"]},
                                 {"currentVersion", "1.4.1"},
                                 {"version", "1.5.0"},
                                 {"date", "2024-05-01T12:00:00Z"},
                                 {"body", "Faster uploads"},
                                 {"rawJson", description}}));

  // A bare description: the details it does not give are left out; each finding gets its own rid.
  for (const char* version : {"1.4.2", "2.0.0-rc.1"}) {
    const Json bare{{"version", version},
                    {"platforms", {{"linux-x86_64", {{"url", server.url("/pkg")}, {"signature", "c2ln"}}}}}};
    server.serve("/latest.json", bare.dump());
    auto again = driver.invoke("plugin:updater|check");
    ASSERT_TRUE(again.ok) << again.value.dump();
    EXPECT_EQ(again.value["version"], version);
    EXPECT_FALSE(again.value.contains("date"));
    EXPECT_FALSE(again.value.contains("body"));
    // Compares with the first finding's rid, so a later check may not reuse the id the page could
    // still be holding.
    EXPECT_NE(again.value["rid"], checked.value["rid"]);
  }
}

TEST_F(UpdaterTest, AGoodPackageReplacesTheProgramAndTheRestartRunsThatFile) {
  start();
  const std::string package = package_of(300'000);
  // The whole path in one go: served, checked and offered here, then downloaded, verified and
  // installed by the one command below.
  const auto rid = offer(package, key.signature(package));

  auto installed = call("download_and_install", rid);
  ASSERT_TRUE(installed.ok) << installed.value.dump();
  EXPECT_EQ(installed.value, Json());
  EXPECT_EQ(read_file(program_), package);
  struct stat info {};
  ASSERT_EQ(::stat(program_.c_str(), &info), 0);
  // The mask 07777 drops the file type bits and keeps the permission, set-id and sticky bits. The
  // package arrives as plain bytes, so the execute bits have to be carried over to the new file or
  // the restart could not run it.
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  EXPECT_EQ(folder_entries(), std::vector<std::string>{"quellary"});

  auto messages = channel_messages();
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages.front(), (Json{{"event", "Started"}, {"data", {{"contentLength", package.size()}}}}));
  EXPECT_EQ(messages.back(), (Json{{"event", "Finished"}}));
  std::size_t received = 0;
  // The first and last messages were checked above, so this runs from 1 to size - 2. Each message
  // between them must be a non-empty Progress piece, and the pieces have to add up to the 300,000
  // bytes announced.
  for (std::size_t i = 1; i + 1 < messages.size(); ++i) {
    ASSERT_EQ(messages[i]["event"], "Progress") << messages[i].dump();
    const auto length = messages[i]["data"]["chunkLength"].get<std::size_t>();
    EXPECT_GT(length, 0u);
    received += length;
  }
  EXPECT_EQ(received, package.size());
  EXPECT_GT(messages.size(), 3u) << "a package of this size arrives in several pieces";

  // The update is done with; the page's next step is the restart.
  EXPECT_FALSE(driver.invoke("plugin:updater|install", Json{{"rid", rid}}).ok);
  auto restarted = driver.invoke("plugin:process|restart");
  ASSERT_TRUE(restarted.ok) << restarted.value.dump();
  auto relaunch = relaunched_.get_future();
  // The wait is bounded, so a restart that does not happen fails the test after a minute and does
  // not hang it.
  ASSERT_EQ(relaunch.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  const auto ran = relaunch.get();
  EXPECT_EQ(ran.executable, program_);
  EXPECT_EQ(ran.argv, argv_);
}

TEST_F(UpdaterTest, ADownloadOfUnknownLengthStartsWithNullAndCountsEveryByte) {
  start();
  const std::string package = package_of(70'000);
  // Without a length the plugin has no total to announce, so "Started" must carry null and not 0
  // or a missing member, which a page could take for an empty package.
  const auto rid = offer(package, key.signature(package), {.content_length = false});
  auto installed = call("download_and_install", rid);
  ASSERT_TRUE(installed.ok) << installed.value.dump();
  EXPECT_EQ(read_file(program_), package);

  auto messages = channel_messages();
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages.front(), (Json{{"event", "Started"}, {"data", {{"contentLength", nullptr}}}}));
  EXPECT_EQ(messages.back(), (Json{{"event", "Finished"}}));
  std::size_t received = 0;
  // Adds up the Progress pieces and passes over the other messages; the sum is the one way left to
  // see that the download was complete.
  for (const auto& m : messages) {
    if (m["event"] == "Progress") received += m["data"]["chunkLength"].get<std::size_t>();
  }
  EXPECT_EQ(received, package.size());
}

TEST_F(UpdaterTest, DownloadAndInstallMayBeSeparateSteps) {
  start();
  const std::string package = package_of(20'000);
  // Uses the legacy signature form, so that form is carried through the plugin as well as through
  // the verifier.
  const auto rid = offer(package, key.signature(package, /*prehashed=*/false));

  // Install comes before any download and has to fail, but it must not use up the update: the same
  // rid is downloaded and installed below.
  auto early = driver.invoke("plugin:updater|install", Json{{"rid", rid}});
  ASSERT_FALSE(early.ok);
  EXPECT_EQ(early.value, "Update " + std::to_string(rid) + " has not been downloaded yet");

  auto downloaded = call("download", rid);
  ASSERT_TRUE(downloaded.ok) << downloaded.value.dump();
  EXPECT_EQ(downloaded.value, Json());
  expect_program_untouched();  // a download alone changes nothing
  EXPECT_EQ(channel_messages().back(), (Json{{"event", "Finished"}}));

  // Needs just the rid, since the download has already verified the package and kept it for this
  // step.
  auto installed = driver.invoke("plugin:updater|install", Json{{"rid", rid}});
  ASSERT_TRUE(installed.ok) << installed.value.dump();
  EXPECT_EQ(read_file(program_), package);
  EXPECT_EQ(folder_entries(), std::vector<std::string>{"quellary"});
}

TEST_F(UpdaterTest, PackagesThatDoNotVerifyAreRefusedAndLeaveTheProgramAlone) {
  start();
  const std::string package = package_of(50'000);
  std::string tampered = package;
  // One flipped bit at offset 40,000 of 50,000 keeps the length and leaves the earlier bytes good,
  // so the damage shows after most of the package has been received.
  tampered[40'000] ^= 0x20;
  testing::MinisignKey stranger;
  struct Case {
    const char* what;
    std::string served;
    std::string signature;
    const char* error;
  };
  // The check still offers these releases, as offer() expects. Signatures are judged when the
  // package is downloaded, so the refusals come from the download commands.
  const Case cases[] = {
      {"tampered package", tampered, key.signature(package), "does not match the downloaded package"},
      {"signed with another key", package, stranger.signature(package),
       "key that this program does not trust"},
      {"another key claiming ours", package, stranger.with_key_id_of(key).signature(package),
       "does not match the downloaded package"},
      {"no signature", package, "", "The update has no signature"},
      {"a signature that is no signature", package, testing::base64("untrusted comment: x\n"),
       "not in the minisign format"},
  };
  for (const auto& c : cases) {
    // Both ways of downloading must verify. Each round makes a fresh offer, so a rid used up by
    // the previous round cannot be what causes the refusal.
    for (const char* command : {"download_and_install", "download"}) {
      const auto rid = offer(c.served, c.signature);
      auto refused = call(command, rid);
      ASSERT_FALSE(refused.ok) << c.what;
      EXPECT_NE(refused.value.get<std::string>().find(c.error), std::string::npos)
          << c.what << ": " << refused.value.dump();
      expect_program_untouched();
      // What failed to verify was not kept for a later install.
      auto install = driver.invoke("plugin:updater|install", Json{{"rid", rid}});
      EXPECT_FALSE(install.ok) << c.what;
      expect_program_untouched();
    }
  }
}

TEST_F(UpdaterTest, ADownloadThatFailsLeavesTheProgramAlone) {
  start();
  const std::string package = package_of(1000);
  // The body is the good package with its good signature, so the status 404 is the one reason to
  // refuse. The empty channel shows that "Started" waits for an accepted status.
  const auto rid = offer(package, key.signature(package), {.status = 404});
  auto refused = call("download_and_install", rid);
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "The update server at " + server.url("/pkg") + " answered with HTTP status 404");
  EXPECT_TRUE(channel_messages().empty()) << "nothing started";
  expect_program_untouched();
}

TEST_F(UpdaterTest, ChecksThatFindNoUsableFeedFailWithTheReason) {
  start();
  const Json good = feed("1.5.0", server.url("/pkg"), "c2ln");
  Json plain_elsewhere = good;
  // The feed itself is well formed. Its package address is plain HTTP to another host, and the
  // check refuses it at once, before the page is offered anything to download.
  plain_elsewhere["platforms"]["linux-x86_64"]["url"] = "http://downloads.example/pkg";
  struct Case {
    const char* what;
    testing::LoopbackHttpServer::Answer answer;
    std::string error;
  };
  // An answer lists status, body, whether a length is sent, and headers. The server error carries
  // a good feed, so reading the body in spite of the status would make the check succeed. Two
  // mebibytes of spaces exceed the limit of 1,048,576 bytes, once with an announced length and
  // once found out while reading.
  const Case cases[] = {
      {"not JSON",
       {200, "<html><body>Maintenance</body></html>"},
       "The release description is not valid JSON"},
      {"server error",
       {500, good.dump()},
       "The update server at " + server.url("/latest.json") + " answered with HTTP status 500"},
      {"no entry for this platform",
       {200, Json{{"version", "1.5.0"}, {"platforms", Json::object()}}.dump()},
       "The release description has no package for platform linux-x86_64"},
      {"bad version",
       {200, Json{{"version", "one"}, {"platforms", good["platforms"]}}.dump()},
       "The release description's version \"one\" is not a semantic version"},
      {"too long", {200, std::string(2 * 1024 * 1024, ' ')}, "is longer than 1048576 bytes"},
      {"too long, without length",
       {200, std::string(2 * 1024 * 1024, ' '), false},
       "is longer than 1048576 bytes"},
      {"package over plain http elsewhere",
       {200, plain_elsewhere.dump()},
       "package address is refused: The update address \"http://downloads.example/pkg\" is not an HTTPS "
       "address"},
      {"redirect to plain http", {302, "", true, {{"Location", server.url("/moved.json")}}}, "not HTTPS"},
  };
  // A good feed waits behind the redirect, so following it would turn the check into a success.
  // Plain HTTP to loopback is allowed for an endpoint but not as a redirect's target.
  server.serve("/moved.json", good.dump());
  for (const auto& c : cases) {
    server.serve("/latest.json", c.answer);
    auto checked = driver.invoke("plugin:updater|check");
    ASSERT_FALSE(checked.ok) << c.what;
    EXPECT_NE(checked.value.get<std::string>().find(c.error), std::string::npos)
        << c.what << ": " << checked.value.dump();
  }
  // The error text alone could also come after a fetch, so the server's own list of requested
  // paths is consulted.
  const auto moved = server.requested_paths();
  EXPECT_EQ(std::count(moved.begin(), moved.end(), "/moved.json"), 0)
      << "the plain redirect was not followed";
}

// A feed built to break the reader: the check says what is wrong, and the program answers the next one.
TEST_F(UpdaterTest, AHostileFeedIsRefusedAndTheProgramGoesOn) {
  start();
  Json long_date = feed("1.5.0", server.url("/pkg"), "c2ln");
  long_date["pub_date"] = "2024-05-01T12:00:00." + std::string(60'000, '9') + "Z";
  // Nesting as deep as the size limit allows: copying or printing it would recurse once per level.
  const std::string deep =
      R"({"version":"1.5.0","x":)" + std::string(400'000, '[') + std::string(400'000, ']') + "}";
  // The deep text has about 800,000 characters, below the 1,048,576 byte limit, so it reaches the
  // parser and the depth limit has to stop it. The long date is likewise within the size limit and
  // is refused for its own length.
  const std::pair<std::string, const char*> cases[] = {
      {long_date.dump(), "\"pub_date\" is longer than 64 characters"},
      {deep, "nests deeper than 32 levels"},
  };
  for (const auto& [text, error] : cases) {
    server.serve("/latest.json", text);
    auto checked = driver.invoke("plugin:updater|check");
    ASSERT_FALSE(checked.ok) << error;
    EXPECT_NE(checked.value.get<std::string>().find(error), std::string::npos) << checked.value.dump();
  }
  // The same running program now gets a good feed, which shows that the refusals left it able to
  // answer.
  server.serve("/latest.json", feed("1.5.0", server.url("/pkg"), "c2ln").dump());
  auto checked = driver.invoke("plugin:updater|check");
  ASSERT_TRUE(checked.ok) << checked.value.dump();
  EXPECT_EQ(checked.value["version"], "1.5.0");
}

TEST_F(UpdaterTest, APackageLargerThanTheLimitIsRefusedWhetherOrNotItsLengthIsAnnounced) {
  start(Json(), /*max_package_bytes=*/10'000);
  const std::string package = package_of(50'000);
  // With a length the excess of 50,000 over 10,000 is known from the header; without one it shows
  // while the bytes are counted. The page gets the same message either way.
  for (bool announced : {true, false}) {
    const auto rid = offer(package, key.signature(package), {.content_length = announced});
    auto refused = call("download_and_install", rid);
    ASSERT_FALSE(refused.ok) << announced;
    EXPECT_EQ(refused.value, "The answer from " + server.url("/pkg") + " is longer than 10000 bytes");
    expect_program_untouched();
  }
}

TEST_F(UpdaterTest, AnUnreachableEndpointIsReportedAndALaterOneIsTried) {
  std::string closed_port_url;
  {
    // Borrows a server just to learn an address, then closes it at the end of the block, so the
    // URL is well formed but nothing listens there.
    testing::LoopbackHttpServer gone;
    closed_port_url = gone.url("/latest.json");
  }
  start({{"endpoints", Json::array({closed_port_url})}, {"pubkey", key.manifest_pubkey()}});
  auto checked = driver.invoke("plugin:updater|check");
  ASSERT_FALSE(checked.ok);
  // rfind with position 0 is a test for a prefix. What follows the colon is the reason for the
  // failed connection, whose wording is left open.
  EXPECT_EQ(checked.value.get<std::string>().rfind("Could not read " + closed_port_url + ": ", 0), 0u)
      << checked.value.dump();
  (void)driver.stop();

  // The endpoints are fixed when a program starts, so trying a different list takes a second
  // driver. It is a local, so it is gone before the fixture's server and folder.
  fw::headless::TestDriver second;
  auto manifest = manifest::build_app_manifest(fw::AssetTable{});
  // The dead address comes first. Finding 1.5.0 therefore proves that the failure was passed over
  // and the next endpoint was read.
  manifest.plugins["updater"] = {{"endpoints", Json::array({closed_port_url, server.url("/latest.json")})},
                                 {"pubkey", key.manifest_pubkey()}};
  server.serve("/latest.json", feed("1.5.0", server.url("/pkg"), "c2ln").dump());
  fw::Builder builder(second.backend_factory());
  builder.plugin(fw::plugins::updater({.executable = program_, .platform = "linux-x86_64"}));
  ASSERT_TRUE(second.start(std::move(builder), std::move(manifest)));
  auto found = second.invoke("plugin:updater|check");
  ASSERT_TRUE(found.ok) << found.value.dump();
  EXPECT_EQ(found.value["version"], "1.5.0");
}

TEST_F(UpdaterTest, CallsThatNameNoKnownUpdateAreRefused) {
  start();
  // No check has been made, so no rid is known. The channel is sent to install too, which shows
  // that the unknown rid is what each command complains about.
  for (const char* command : {"download", "install", "download_and_install"}) {
    auto refused = call(command, 999);
    ASSERT_FALSE(refused.ok) << command;
    EXPECT_EQ(refused.value, "No update with resource id 999 is known; check for updates first") << command;
  }
  // A real rid is needed for the channel cases below; with an unknown one they might be refused
  // for the rid and prove nothing about the channel.
  const auto rid = offer("package", key.signature("package"));
  struct Case {
    Json args;
    std::string error;
  };
  // The expected texts are built by the framework's own error helpers, so a rewording there does
  // not break the test, while a wrong command, argument or kind of error does.
  const Case cases[] = {
      {Json{{"onEvent", kChannel}},
       fw::errors::missing_argument("plugin:updater|download_and_install", "rid")},
      {Json{{"rid", "1"}, {"onEvent", kChannel}},
       fw::errors::wrong_argument_type("plugin:updater|download_and_install", "rid",
                                       "a resource id (a whole number)", "string")},
      {Json{{"rid", rid}}, fw::errors::missing_argument("plugin:updater|download_and_install", "onEvent")},
      {Json{{"rid", rid}, {"onEvent", "progress"}},
       fw::errors::invalid_argument("plugin:updater|download_and_install", "onEvent",
                                    "expected a channel (\"__channel__:<id>\")")},
  };
  for (const auto& c : cases) {
    auto refused = driver.invoke("plugin:updater|download_and_install", c.args);
    ASSERT_FALSE(refused.ok) << c.args.dump();
    EXPECT_EQ(refused.value, c.error);
  }
  expect_program_untouched();
}

TEST_F(UpdaterTest, AManifestKeyThatIsNoKeyStopsTheDownloadBeforeItStarts) {
  // Starting and checking both work with this key; it is parsed when a download is asked for. The
  // error must come before the first channel message, so the page does not show progress for a
  // download that cannot be verified.
  start({{"endpoints", Json::array({server.url("/latest.json")})}, {"pubkey", "bm90IGEga2V5"}});
  const auto rid = offer("package", key.signature("package"));
  auto refused = call("download_and_install", rid);
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "The updater's public key is not a minisign public key");
  EXPECT_TRUE(channel_messages().empty());
  expect_program_untouched();
}

}  // namespace
}  // namespace quellary
