/*
 * Checks how KWin is asked over D-Bus for its active output, and what happens when it names none,
 * is absent or stays silent. A fake KWin and the probe sit on two connections of a private bus.
 * Messages there travel in real time and are waited for, while the probe's patience runs on a
 * clock that moves only when a test advances it.
 */
#include "platform/linux/KWinActiveOutput.h"
#include "common/ChildProcesses.h"
#include "common/FakeKWin.h"
#include "common/ManualClock.h"
#include "common/ManualScheduler.h"
#include "common/PrivateBus.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace sorv {
namespace {

using platform::KWinActiveOutput;

// Sorv and KWin on a bus of the test's own; KWin's patience on a clock the test steps.
class KWinActiveOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::PrivateBus::isInstalled()) {
            GTEST_SKIP() << "dbus-daemon is not installed";
        }
        // The bus must be running before either side connects.
        ASSERT_TRUE(bus_.start());
        kwinBus_ = bus_.connect("kwin");
        sorvBus_ = bus_.connect("sorv");
    }

    // What one question was answered with, and how many times.
    struct Answers {
        // The outer optional is empty until an answer comes; the inner one is empty when that
        // answer names no output.
        std::optional<std::optional<QString>> first;
        int count = 0;
    };
    std::shared_ptr<Answers> ask(KWinActiveOutput& probe) {
        // Shared with the callback, so an answer that arrives late still has somewhere to go.
        auto answers = std::make_shared<Answers>();
        probe.ask([answers](std::optional<QString> name) {
            // Every call is counted but only the first is kept, so a second answer shows in the
            // count.
            if (answers->count++ == 0) {
                answers->first = std::move(name);
            }
        });
        EXPECT_EQ(answers->count, 0) << "answered before the question was asked";
        return answers;
    }

    test::PrivateBus bus_;
    // Stand in until SetUp() connects, as a QDBusConnection has no default constructor.
    QDBusConnection kwinBus_{QString()};
    QDBusConnection sorvBus_{QString()};
    test::ManualClock clock_;
    // Refers to the clock, which must therefore be declared before it.
    test::ManualScheduler scheduler_{clock_};
};

TEST_F(KWinActiveOutputTest, AnswersWithTheOutputKWinNamesAndWithNothingWhereItNamesNone) {
    const struct {
        const char* name;
        bool kwinRuns;
        QString activeOutput;
        std::optional<QString> answer;
    } cases[] = {
        {"KWin names an output", true, "Virtual-1", "Virtual-1"},
        {"KWin names none", true, "", std::nullopt},
        {"no KWin on the bus", false, "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeKWin kwin(kwinBus_);
        kwin.setActiveOutput(c.activeOutput);
        // Without a KWin the fake is made but never started.
        ASSERT_TRUE(!c.kwinRuns || kwin.start());
        KWinActiveOutput probe(sorvBus_, scheduler_.function());
        const auto answers = ask(probe);
        ASSERT_TRUE(test::waitUntil([&] { return answers->count > 0; }));
        EXPECT_EQ(*answers->first, c.answer);
        // The end of patience finds it answered.
        scheduler_.advance(1);
        EXPECT_EQ(answers->count, 1);
    }
}

TEST_F(KWinActiveOutputTest, AKWinThatDoesNotAnswerIsGivenUpOnOnceItsPatienceEndsAndALateAnswerIsIgnored) {
    test::FakeKWin kwin(kwinBus_);
    // With no value set, the fake holds its answer back.
    kwin.setActiveOutput(std::nullopt);
    ASSERT_TRUE(kwin.start());
    KWinActiveOutput probe(sorvBus_, scheduler_.function());
    const auto answers = ask(probe);
    // The question must have reached KWin before time moves, or the test would not show a KWin
    // that stays silent.
    ASSERT_TRUE(test::waitUntil([&] { return kwin.questions() == 1; }));

    // Still waiting after 0.1 and given up by 0.2, so patience ends between the two.
    scheduler_.advance(0.1);
    EXPECT_EQ(answers->count, 0);
    scheduler_.advance(0.1);
    ASSERT_EQ(answers->count, 1);
    EXPECT_EQ(*answers->first, std::nullopt);

    // The late answer comes before the next question's, which shows it has been read.
    kwin.answerWaiting("Virtual-1");
    kwin.setActiveOutput("Virtual-0");
    const auto next = ask(probe);
    ASSERT_TRUE(test::waitUntil([&] { return next->count > 0; }));
    EXPECT_EQ(*next->first, "Virtual-0");
    EXPECT_EQ(answers->count, 1);
}

} // namespace
} // namespace sorv
