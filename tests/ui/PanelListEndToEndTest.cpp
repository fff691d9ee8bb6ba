// The panel's content in a real widget tree, against real processes: the machine's process table narrowed
// to this test's children, real signals, the list's countdowns on a clock the test steps.
#include "ui/MenuBarContentView.h"

#include "common/ChildProcessTable.h"
#include "common/ChildProcesses.h"
#include "common/ManualScheduler.h"
#include "common/MonitorHarness.h"
#include "panel/KeyablePanel.h"
#include "panel/PopoverPanelController.h"
#include "platform/linux/PosixProcessSignals.h"
#include "ui/band/ListThresholdBar.h"
#include "ui/kit/FadeTruncatedText.h"
#include "ui/list/ListedRows.h"
#include "ui/list/ProcessRow.h"
#include "ui/list/RowButton.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

namespace sorv {
namespace {

using test::ChildProcesses;

// Two clocks run side by side: the monitor measures the children on the real clock, while the
// list's countdowns move only when a test calls scheduler.advance(). The monitor has no timer, so
// a test also drives each sweep itself with tick(). A test spawns its child, makes the content,
// waits for the child's row and then clicks the buttons of that row.
class PanelListEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        h.host->cores = 1; // one core is the whole machine: the spinner is far above the limit
        auto env = h.environment();
        // Only the children put in this table can be listed, so a busy process elsewhere on the
        // machine adds no row.
        env.processes = table;
        env.clock = std::make_shared<SystemClock>();
        env.ownPID = ::getpid();
        // With no timer, no sweep falls between two steps of a test: a change seen before the next
        // tick() comes from the step itself.
        env.startsTimer = false;
        env.processSignals = std::make_shared<platform::PosixProcessSignals>();
        h.monitor = std::make_unique<ProcessMonitor>(env);
        h.monitor->setVisibilityThreshold(10);
    }

    // Needs the monitor that SetUp builds. The view works on the fixture's monitor and state, so a
    // test reaches the same objects through h.monitor and state.
    MenuBarContentView& makeContent() {
        MenuBarContentView::Environment env;
        env.list.clock = clock;
        // The scheduler is built on the same manual clock the list reads, so one advance() moves
        // the time and the pending callbacks together.
        env.list.schedule = scheduler.function();
        env.list.reduceMotion = [] { return true; };
        env.reportUi = [](const std::string&, const AnalyticsProperties&) {};
        env.defaults = h.defaults;
        content = std::make_unique<MenuBarContentView>(*h.monitor, state, std::move(env));
        content->show();
        return *content;
    }

    // A real child spinning on the CPU under the given name, in the table the monitor sweeps; 0 when it
    // could not be started.
    pid_t spawnListed(const std::string& name) {
        // The copy's file name becomes the process's name, which is how a test chooses the text
        // its row shows.
        const std::string program = h.dir.filePath(QString::fromStdString(name)).toStdString();
        if (!test::copyProgram("/bin/sh", program)) {
            ADD_FAILURE() << "could not copy the shell to " << program;
            return 0;
        }
        const pid_t spinner = children.spawnSpinner(program);
        if (spinner > 0) {
            table->listed.insert(spinner);
        }
        // A negative pid from a failed start becomes 0, so a caller's ASSERT_GT(spinner, 0)
        // catches both this and a failed copy.
        return std::max<pid_t>(spinner, 0);
    }

    // Sweeps until the list shows the pid's row.
    ProcessRow* waitForRow(pid_t pid) {
        ProcessRow* row = nullptr;
        // One sweep may be too early for a share to be measured, so each try reports a fully busy
        // machine, sweeps and looks again. If the wait ends with no row, the result is null, which
        // callers must assert on before using it.
        test::waitUntil([&] {
            h.host->advanceBusy(100);
            h.monitor->tick();
            row = content->list()->rowWidget(pid);
            return row != nullptr;
        });
        return row;
    }

    // Members are destroyed from the last to the first, so the order here matters: the content
    // goes before the state and the monitor it refers to, and the scheduler before the clock it is
    // built on. A new member that refers to another belongs below it.
    test::MonitorHarness h;
    std::shared_ptr<test::ChildProcessTable> table = std::make_shared<test::ChildProcessTable>();
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    test::ManualScheduler scheduler{*clock};
    PopoverState state{h.defaults};
    std::unique_ptr<MenuBarContentView> content;
    ChildProcesses children;
};

TEST_F(PanelListEndToEnd, ASpinningChildIsPausedResumedAndKilledFromItsRow) {
    const pid_t spinner = spawnListed("sorvspinner");
    ASSERT_GT(spinner, 0);
    makeContent();

    ProcessRow* row = waitForRow(spinner);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->state().process.displayName, "sorvspinner");
    scheduler.advance(1); // past the settle interval of the row's arrival

    QTest::mouseClick(row->pauseButton(), Qt::LeftButton);
    // The signal is a real one and the kernel applies it in its own time, hence the wait before
    // the state is read; T is Linux's letter for a stopped process.
    ASSERT_TRUE(test::waitUntilStopped(spinner));
    EXPECT_EQ(test::processState(spinner), 'T');
    // The later steps keep using this pointer, so it must still be the list's widget for the pid.
    ASSERT_EQ(content->list()->rowWidget(spinner), row) << "the row is kept, not rebuilt";
    EXPECT_TRUE(row->state().isPaused);
    EXPECT_EQ(row->pauseButton()->text(), "Resume");

    scheduler.advance(1);
    QTest::mouseClick(row->pauseButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntilNotStopped(spinner));
    EXPECT_TRUE(test::isAlive(spinner));

    scheduler.advance(1);
    QTest::mouseClick(row->killButton(), Qt::LeftButton);
    // The first text is read before the clock moves. The click gives 3, one second later it is 2,
    // and after two seconds 1, with the child still alive.
    std::vector<QString> shown{row->killButton()->text()};
    for (int step = 0; step < 2; ++step) {
        scheduler.advance(1);
        shown.push_back(row->killButton()->text());
    }
    EXPECT_EQ(shown, (std::vector<QString>{"3", "2", "1"}));
    EXPECT_TRUE(test::isAlive(spinner));
    // The third second ends the countdown and sends the kill. The child's exit is then awaited in
    // real time, as the manual clock has no hold on it.
    scheduler.advance(1);
    ASSERT_TRUE(children.waitForExit(spinner));
    EXPECT_FALSE(row->killButton()->isEnabled()) << "the exit wait holds the row";
    // The row leaves on the list's clock, not at the exit itself: it is still there, disabled,
    // until this step.
    scheduler.advance(0.6);
    EXPECT_EQ(content->list()->rowWidget(spinner), nullptr);
    EXPECT_TRUE(content->list()->model().displayed().empty());
}

TEST_F(PanelListEndToEnd, APauseTheWatchdogCannotBeToldOfLeavesTheChildRunningAndTheRowSaysWhy) {
    // The data folder's place is taken by a regular file: the watchdog's list cannot be written.
    {
        // Opening the file for writing creates it where the folder was, and leaving the block
        // closes it. The monitor already exists from SetUp, so the obstacle is met by the pause
        // and not while the monitor is being built.
        const QString folder = QString::fromStdString(h.dataFolder());
        QDir(folder).removeRecursively();
        QFile blocked(folder);
        ASSERT_TRUE(blocked.open(QIODevice::WriteOnly));
    }
    const pid_t spinner = spawnListed("sorvspinner");
    ASSERT_GT(spinner, 0);
    makeContent();
    ProcessRow* row = waitForRow(spinner);
    ASSERT_NE(row, nullptr);
    scheduler.advance(1);
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(row);
    ASSERT_NE(spoken, nullptr);
    // An empty description before the click shows that the reason read later comes from the
    // refused pause.
    EXPECT_EQ(spoken->text(QAccessible::Description), "");

    QTest::mouseClick(row->pauseButton(), Qt::LeftButton);
    // The first call gives the observable property and the second reads its value, as with
    // visibilityThreshold()() further down.
    EXPECT_FALSE(h.monitor->pausedPIDs()().contains(spinner));
    EXPECT_FALSE(row->state().isPaused);
    EXPECT_EQ(row->pauseButton()->text(), "Pause");
    EXPECT_TRUE(row->statusView()->isVisible());
    EXPECT_EQ(row->statusView()->text(), "Unsafe to pause");
    EXPECT_EQ(spoken->text(QAccessible::Description), "Not paused: Sorv can't save the list that resumes it");
    h.host->advanceBusy(100);
    h.monitor->tick();
    // A spinning child that was never stopped reads R. It is checked after a further sweep, so a
    // late stop would show as well.
    EXPECT_EQ(test::processState(spinner), 'R');
    EXPECT_EQ(row->statusView()->text(), "Unsafe to pause") << "a tick keeps the answer on the row";
}

TEST_F(PanelListEndToEnd, DraggingTheCPULimitBelowASpinningChildListsItsRowAtOnce) {
    const pid_t spinner = spawnListed("sorvspinner");
    ASSERT_GT(spinner, 0);
    // Raised from the 10 set in SetUp, so that a machine at 90 % stays under the limit until the
    // drag.
    h.monitor->setVisibilityThreshold(95);

    // Ticks by hand, each once the spinner has spent a tenth of a second more on the CPU, so that its share
    // is measured; the machine reads 90 % busy, under the limit, so nothing is listed.
    const auto tick = [&] {
        ASSERT_TRUE(table->waitForCPUTime(spinner, 0.1));
        h.host->advanceBusy(90);
        h.monitor->tick();
    };
    for (int i = 0; i < 3; ++i) {
        tick();
    }
    // Candidates hold measured processes even while nothing is listed, so the child's share can be
    // checked before the drag.
    const auto& candidates = h.monitor->lastRealCandidates();
    const auto candidate = std::find_if(candidates.begin(), candidates.end(),
                                        [spinner](const auto& c) { return c.pid == spinner; });
    ASSERT_NE(candidate, candidates.end());
    ASSERT_GT(candidate->percent, 2) << "the limit the drag ends at must lie below the child's share";

    MenuBarContentView& view = makeContent();
    view.resize(view.sizeHint());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_EQ(view.list()->rowWidget(spinner), nullptr);
    ListThresholdBar* bar = view.band()->cpuBar();
    // Turns a distance along the track into a point of the view, since the mouse events go to the
    // view's window. The overhang is the part of the bar before its track starts, so x = 0 is the
    // track's left end.
    const auto onTrack = [&](int x) {
        return bar->mapTo(&view, QPoint(bar->overhang() + x, bar->height() / 2));
    };

    QTest::mousePress(view.windowHandle(), Qt::LeftButton, {}, onTrack(static_cast<int>(bar->trackWidth())));
    EXPECT_EQ(view.list()->rowWidget(spinner), nullptr);
    // Two pixels into the track set a limit of 2 %. The machine's last reading of 90 % is now
    // above it, and so is the child's share, so the row appears from figures already measured.
    QTest::mouseMove(view.windowHandle(), onTrack(2));
    EXPECT_EQ(h.monitor->visibilityThreshold()(), 2);
    ProcessRow* row = view.list()->rowWidget(spinner);
    ASSERT_NE(row, nullptr) << "listed at the drag step, before any tick";
    EXPECT_EQ(row->state().process.displayName, "sorvspinner");
    QTest::mouseRelease(view.windowHandle(), Qt::LeftButton, {}, onTrack(2));
    EXPECT_EQ(view.list()->rowWidget(spinner), row);
    EXPECT_EQ(view.displayedRowCount(), 1);
}

// Every text of `element` and the parts inside it that assistive tools are given, names and descriptions.
void collectAccessibleTexts(QAccessibleInterface* element, std::vector<QString>& texts) {
    texts.push_back(element->text(QAccessible::Name));
    texts.push_back(element->text(QAccessible::Description));
    // Walks down through the children, so the texts of the row's buttons and labels are gathered
    // along with its own.
    for (int i = 0; i < element->childCount(); ++i) {
        collectAccessibleTexts(element->child(i), texts);
    }
}

// Covers the C0 controls, DEL with the C1 controls, and the bidirectional embeddings, overrides
// and isolates. All of them are single UTF-16 units, so looking at one QChar at a time is enough.
// A newline, 0x0A, is caught, while its picture U+240A passes.
bool holdsControlOrOverride(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return u < 0x20 || (u >= 0x7F && u <= 0x9F) || (u >= 0x202A && u <= 0x202E) ||
               (u >= 0x2066 && u <= 0x2069);
    });
}

TEST_F(PanelListEndToEnd, AProcessNamedWithControlsIsShownAndSpokenWithTheirPictures) {
    // A newline, and the escape sequence that would turn a terminal reading the tree red.
    const pid_t spinner = spawnListed("a\nb\x1b[31mc");
    ASSERT_GT(spinner, 0);
    makeContent();

    ProcessRow* row = waitForRow(spinner);
    ASSERT_NE(row, nullptr);
    // Each control becomes the picture at 0x2400 plus its code: newline 0x0A gives U+240A and
    // escape 0x1B gives U+241B. The rest of the sequence, [31m, is ordinary text and stays.
    const QString shown = QStringLiteral(u"a\u240Ab\u241B[31mc");
    EXPECT_EQ(row->nameView()->text(), shown);
    EXPECT_EQ(row->killButton()->accessibleName(), QStringLiteral("Kill ") + shown);
    EXPECT_EQ(row->pauseButton()->accessibleName(), QStringLiteral("Pause ") + shown);
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(row);
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->text(QAccessible::Name), shown);
    std::vector<QString> texts;
    collectAccessibleTexts(spoken, texts);
    for (const QString& text : texts) {
        EXPECT_FALSE(holdsControlOrOverride(text)) << text.toStdString();
    }

    // The countdown's texts name it the same way.
    scheduler.advance(1); // past the settle interval of the row's arrival
    QTest::mouseClick(row->killButton(), Qt::LeftButton);
    // During the countdown the pause button is the way to call the kill off, and its spoken name
    // says so.
    EXPECT_EQ(row->pauseButton()->accessibleName(), QStringLiteral("Save ") + shown + " instead of killing");
    for (int step = 0; step < 3; ++step) {
        scheduler.advance(1);
    }
    ASSERT_TRUE(children.waitForExit(spinner));
    // Read before the clock moves again, while the row is still held after the exit.
    EXPECT_EQ(row->killButton()->accessibleName(), shown + QStringLiteral(" killed"));
}

// The application-wide key filter of a list in the real panel: Down selects, p pauses, keys of other windows
// pass.
TEST(PanelListKeys, KeysOfTheOpenPanelReachTheListFirst) {
    test::MonitorHarness h;
    auto& monitor = h.make();
    PopoverPanelController::Environment env;
    env.defaults = h.defaults;
    // Keeps the pointer's reported position far from the panel, whatever the real cursor does
    // during the run.
    env.cursorPosition = [] { return QPoint(-1000, -1000); };
    PopoverPanelController controller(std::move(env));
    controller.open(monitor);
    ASSERT_NE(controller.panel(), nullptr);

    test::ListedRows rows;
    ProcessLoad first;
    first.id = 41;
    first.displayName = "first";
    first.appURL = "/apps/first.desktop";
    ProcessLoad second = first;
    second.id = 42;
    second.displayName = "second";
    rows.rows = {first, second};
    auto clock = std::make_shared<test::ManualClock>();
    test::ManualScheduler scheduler(*clock);
    ProcessListView::Environment listEnv;
    listEnv.clock = clock;
    listEnv.schedule = scheduler.function();
    // The list is a window of its own here, so the controller is what ties it to the panel whose
    // keys it takes.
    listEnv.controller = &controller;
    ProcessListView list(rows, controller.state(), listEnv);
    list.show();
    scheduler.advance(1);

    QWidget* inPanel = controller.panel()->content();
    // sendEvent delivers at once and passes through the application's event filters first, so the
    // list can act on a key aimed at another widget, and the result can be checked on the next
    // line.
    const auto press = [](QWidget* target, int key, const QString& text) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &event);
        return event.isAccepted();
    };
    QWidget elsewhere;
    press(&elsewhere, Qt::Key_Down, {});
    EXPECT_FALSE(list.model().selectedID()) << "another window's key passes";

    // With nothing selected the first Down picks 41 and the second moves on to 42, the row that p
    // then pauses.
    press(inPanel, Qt::Key_Down, {});
    press(inPanel, Qt::Key_Down, {});
    EXPECT_EQ(list.model().selectedID(), 42);
    press(inPanel, Qt::Key_P, "p");
    EXPECT_EQ(rows.calls, (std::vector<std::string>{"pause 42"}));

    controller.close();
    // Up would move the selection from 42 to 41 if the list still took the key.
    press(inPanel, Qt::Key_Up, {});
    EXPECT_EQ(list.model().selectedID(), 42) << "a closed panel's keys pass";
    controller.open(monitor);
    EXPECT_FALSE(list.model().selectedID()) << "each opening starts without a selection";
}

} // namespace
} // namespace sorv
