/*
 * Exercises the Config record: reads with fallbacks, overrides, the list handed to a child
 * process, and use from several threads. All but the last two tests build a record of their own,
 * from a literal map or from the process environment. The last two work on the one record behind
 * config(), which the whole process shares, so what they install or override is seen by later code
 * in the same process.
 */
#include "qm/platform/config.hpp"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

using namespace qm::platform;

TEST(Config, ReadsValuesFromMap) {
    auto cfg = Config::from_map({{"QM_A", "hello"}, {"QM_EMPTY", ""}});
    EXPECT_EQ(cfg.get("QM_A"), "hello");
    EXPECT_FALSE(cfg.get("QM_MISSING").has_value());
    EXPECT_EQ(cfg.get_or("QM_MISSING", "dflt"), "dflt");
    EXPECT_EQ(cfg.get_or("QM_A", "dflt"), "hello");
    EXPECT_TRUE(cfg.is_set("QM_EMPTY"));
    EXPECT_FALSE(cfg.is_set("QM_MISSING"));
}

TEST(Config, NumbersThatDoNotParseFallBack) {
    // The fallback is given only when the whole text is not a number: "12x" yields 5, not a
    // partial 12, and the leading space in " 3" is enough to refuse it. "nan" falls back too,
    // though strtod would accept it.
    auto cfg = Config::from_map({{"N_OK", "12"}, {"N_BAD", "12x"}, {"N_SPACE", " 3"}, {"D_OK", "0.25"},
                                 {"D_BAD", "nan"}, {"N_EMPTY", ""}});
    EXPECT_EQ(cfg.get_int("N_OK", 5), 12);
    EXPECT_EQ(cfg.get_int("N_BAD", 5), 5);
    EXPECT_EQ(cfg.get_int("N_SPACE", 5), 5);
    EXPECT_EQ(cfg.get_int("N_EMPTY", 5), 5);
    EXPECT_EQ(cfg.get_int("N_MISSING", 5), 5);
    EXPECT_DOUBLE_EQ(cfg.get_double("D_OK", 1.0), 0.25);
    EXPECT_DOUBLE_EQ(cfg.get_double("D_BAD", 1.0), 1.0);
}

TEST(Config, FlagIsSetAndNotZeroOrEmpty) {
    auto cfg = Config::from_map({{"F1", "1"}, {"FYES", "yes"}, {"F0", "0"}, {"FE", ""}});
    EXPECT_TRUE(cfg.get_flag("F1"));
    EXPECT_TRUE(cfg.get_flag("FYES"));
    EXPECT_FALSE(cfg.get_flag("F0"));
    EXPECT_FALSE(cfg.get_flag("FE"));
    EXPECT_FALSE(cfg.get_flag("FMISSING"));
}

TEST(Config, OverridesAreSeenByLaterReadsAndChildren) {
    auto cfg = Config::from_map({{"QM_X", "1"}});
    cfg.set_override("QM_X", "2");
    cfg.set_override("QM_NEW", "v");
    EXPECT_EQ(cfg.get("QM_X"), "2");
    EXPECT_EQ(cfg.get("QM_NEW"), "v");
    // QM_X is "1" in the map, "2" by override and "3" for the child: the pair passed here wins,
    // and the stale "QM_X=2" must not be listed beside it.
    auto env = cfg.environment_for_child({{"QM_CHILD", "c"}, {"QM_X", "3"}});
    EXPECT_NE(std::find(env.begin(), env.end(), "QM_NEW=v"), env.end());
    EXPECT_NE(std::find(env.begin(), env.end(), "QM_CHILD=c"), env.end());
    EXPECT_NE(std::find(env.begin(), env.end(), "QM_X=3"), env.end());
    EXPECT_EQ(std::find(env.begin(), env.end(), "QM_X=2"), env.end());
    cfg.remove("QM_NEW");
    EXPECT_FALSE(cfg.is_set("QM_NEW"));
}

TEST(Config, EnvironmentIsReadOnceIntoTheRecord) {
    ::setenv("QM_PLATFORM_TEST_ONCE", "before", 1);
    auto cfg = Config::from_environment();
    ::setenv("QM_PLATFORM_TEST_ONCE", "after", 1);
    EXPECT_EQ(cfg.get("QM_PLATFORM_TEST_ONCE"), "before");
    ::unsetenv("QM_PLATFORM_TEST_ONCE");
}

TEST(Config, OverridesAreThreadSafe) {
    auto cfg = Config::from_map({});
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&cfg, t] {
            for (int i = 0; i < 500; ++i) {
                // Only thread t writes QM_T<t>, in rising order, so its last value must be 499
                // however the threads interleave. The reads of QM_T0 and the snapshots run against
                // those writes.
                cfg.set_override("QM_T" + std::to_string(t), std::to_string(i));
                (void)cfg.get_int("QM_T0", 0);
                (void)cfg.snapshot();
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(cfg.get_int("QM_T" + std::to_string(t), -1), 499);
}

TEST(Config, GlobalRecordCanBeReplacedForTests) {
    const Config& global = config();
    install_test_config(Config::from_map({{"QM_ONLY", "x"}}));
    // Installing replaces the contents, not the object, so references taken earlier stay valid and
    // see the new values.
    EXPECT_EQ(&global, &config());
    EXPECT_EQ(config().get("QM_ONLY"), "x");
    EXPECT_FALSE(config().is_set("PATH"));
    // Puts an environment record back, so that later tests in this process do not run on the
    // one-key map.
    install_test_config(Config::from_environment());
    EXPECT_FALSE(config().is_set("QM_ONLY"));
}

namespace {
const std::string k_exit_probe_value(200, 'v');  // long enough to live on the heap
void read_config_at_exit() {
    // Runs after every static made later than its registration has gone.
    auto v = config().get("QM_EXIT_PROBE");
    // Sets the status from inside the handler, where calling std::exit again would be undefined.
    std::_Exit(v && *v == k_exit_probe_value ? 0 : 3);
}
} // namespace

// Threads (a render job, a save) may still ask for a value while the program
// exits: the record must outlive every static destructor.
TEST(ConfigDeathTest, RecordStaysReadableDuringExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit(read_config_at_exit);
            config().set_override("QM_EXIT_PROBE", k_exit_probe_value);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
