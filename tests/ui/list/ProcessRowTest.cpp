/*
 * Drives a process row the way its list and a user would: a ProcessRowState goes in through
 * setState, and the outcome is read from the row's child widgets, their accessible interfaces,
 * grabbed pictures and the callbacks that clicks reach. RowFixture shows a row and logs its
 * callbacks by name. Tests start from the plain state of editor(), change a few fields and often
 * set the state again on the same row, because the row must follow in place. Opacities that can
 * fade are read as targets, straight after the change.
 */
#include "ui/list/ProcessRow.h"

#include "ui/kit/FadeTruncatedText.h"
#include "ui/list/LoadColumn.h"
#include "ui/list/RowButton.h"
#include "ui/list/RowIcon.h"
#include "ui/list/TemperatureBar.h"
#include "ui/scroll/ThinScrollView.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace sorv {
namespace {

// One binary gigabyte, which the row's texts count as 1 GB: a growth of exactly this many bytes is
// expected to read "+1.0 GB".
constexpr std::uint64_t GiB = 1ull << 30;

// A row on screen whose callbacks write down their names.
struct RowFixture {
    // Declared before the row so that it is destroyed after it; the callbacks write into this
    // vector through the captured `this`. For the same reason a fixture must stay at its address:
    // moving one would leave the lambdas pointing at the old object.
    std::vector<std::string> calls;
    std::unique_ptr<ProcessRow> row;

    explicit RowFixture(ProcessRowState state, int width = 360) {
        row = std::make_unique<ProcessRow>(ProcessRowCallbacks{
            [this] { calls.push_back("open"); }, [this] { calls.push_back("save"); },
            [this] { calls.push_back("togglePause"); }, [this] { calls.push_back("restart"); },
            [this] { calls.push_back("kill"); }, [this] { calls.push_back("toggleHistory"); }});
        // The state goes in before the resize, so that naturalHeight() is asked of a row that
        // already has its content. Showing the row comes last, and the isVisible() checks depend
        // on it, since Qt reports a child as visible only when its ancestors are shown too.
        row->setState(std::move(state));
        row->resize(width, row->naturalHeight());
        row->show();
    }

    // Empties the log while returning it, so two takes in a row never report the same call twice.
    // Tests that click several targets take after each one to tell their calls apart.
    std::vector<std::string> take() { return std::exchange(calls, {}); }
};

// The base state of these tests: an idle CPU row with no memory figure, status line, countdown or
// history. Its 64.2 percent is expected to show as 64%.
ProcessRowState editor() {
    ProcessRowState state;
    state.process.id = 777;
    state.process.displayName = "Editor";
    state.process.cpuPercent = 64.2;
    return state;
}

QString accessibleName(QWidget* widget) {
    // Qt keeps the returned interface in its own cache, so callers must not delete it. An empty
    // name comes back when the widget has no interface, which makes the comparison fail instead of
    // crashing.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(widget);
    return element ? element->text(QAccessible::Name) : QString();
}

// What a screen reader meets of `widget`, in order: the element itself with its name and description,
// then each stop inside it with its kind and name.
std::vector<std::string> accessibleStops(QWidget* widget) {
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(widget);
    if (element == nullptr) {
        return {};
    }
    // The element's own entry has the form "name (description)", so a row without a state line
    // reads "Editor ()".
    std::vector<std::string> stops = {element->text(QAccessible::Name).toStdString() + " (" +
                                      element->text(QAccessible::Description).toStdString() + ")"};
    for (int i = 0; i < element->childCount(); ++i) {
        const QAccessibleInterface* stop = element->child(i);
        const QAccessible::Role role = stop->role();
        // Roles besides these two are lumped together as "other"; the temperature bar is expected
        // to come out that way.
        const char* kind = role == QAccessible::StaticText ? "text"
                           : role == QAccessible::Button   ? "button"
                                                           : "other";
        stops.push_back(std::string(kind) + " " + stop->text(QAccessible::Name).toStdString());
        // child() and indexOfChild() must be inverses of each other, because a screen reader walks
        // the tree in both directions.
        EXPECT_EQ(element->indexOfChild(stop), i);
    }
    return stops;
}

TEST(ProcessRow, AScreenReaderMeetsTheNameTheFigureAndTheButtonsAndNothingElse) {
    ProcessRowState growing = editor();
    // Integer arithmetic gives exactly one and a half GiB, hence the expected "+1.5 GB".
    growing.process.growthBytes = 3 * GiB / 2;
    growing.process.growthMinutes = 42;
    ProcessRowState temperature;
    temperature.process.id = ProcessLoad::temperatureRowID;
    temperature.process.displayName = "CPU";
    // One reading is told in two ways: the load column rounds 97.6 up to 98°C, while the bar
    // truncates it to 97 degrees.
    temperature.process.temperatureCelsius = 97.6;
    struct Case {
        const char* what;
        ProcessRowState state;
        std::vector<std::string> stops;
    };
    const Case cases[] = {
        {"a CPU row", editor(), {"Editor ()", "button 64% CPU", "button Kill Editor", "button Pause Editor"}},
        // The row itself says its name and its state line; the texts drawn for them are not met again.
        {"a growing row",
         growing,
         {"Editor (+1.5 GB · 42 min)", "button 64% CPU", "button Kill Editor", "button Pause Editor"}},
        {"the temperature row",
         temperature,
         {"CPU ()", "button CPU temperature 98°C", "other Temperature 97 degrees, bar scale 0 to 105"}},
    };
    for (const Case& c : cases) {
        RowFixture fixture(c.state);
        EXPECT_EQ(accessibleStops(fixture.row.get()), c.stops) << c.what;
    }

    // The same row, turned into the temperature row and back, keeps to what it shows.
    RowFixture fixture(editor());
    fixture.row->setState(temperature);
    fixture.row->setState(editor());
    EXPECT_EQ(accessibleStops(fixture.row.get()), cases[0].stops);
}

TEST(ProcessRow, EachButtonCallsTheCallbackOfItsFace) {
    // During a countdown the button that started it keeps its own callback, and the other one
    // becomes the way out and calls save. With a kill pending the pause button saves; with a
    // restart pending the kill button does.
    const struct {
        const char* name;
        std::optional<PendingAction> pending;
        std::optional<int> countdown;
        bool offersRestart;
        std::vector<std::string> killCalls;
        std::vector<std::string> pauseCalls;
    } cases[] = {
        {"idle", {}, {}, false, {"kill"}, {"togglePause"}},
        {"restart row", {}, {}, true, {"kill"}, {"restart"}},
        {"kill countdown", PendingAction::kill, 2, false, {"kill"}, {"save"}},
        {"restart countdown", PendingAction::restart, 1, true, {"save"}, {"restart"}},
    };
    for (const auto& c : cases) {
        ProcessRowState state = editor();
        state.pending = c.pending;
        state.countdown = c.countdown;
        state.offersRestart = c.offersRestart;
        RowFixture fixture(state);
        QTest::mouseClick(fixture.row->killButton(), Qt::LeftButton);
        // Taking here clears the log, so the check after the second click sees the pause button's
        // call alone.
        EXPECT_EQ(fixture.take(), c.killCalls) << c.name;
        QTest::mouseClick(fixture.row->pauseButton(), Qt::LeftButton);
        EXPECT_EQ(fixture.take(), c.pauseCalls) << c.name;
    }
}

TEST(ProcessRow, AKilledRowTakesNoButtonClicksAndSaysSo) {
    ProcessRowState state = editor();
    state.pending = PendingAction::kill;
    state.countdown = 1;
    RowFixture fixture(state);
    // The pending action and the countdown stay set, so the disabled button goes on showing its
    // last number, "1", while its accessible name changes to say that the application was killed.
    state.isKilled = true;
    fixture.row->setState(state);
    QTest::mouseClick(fixture.row->killButton(), Qt::LeftButton);
    QTest::mouseClick(fixture.row->pauseButton(), Qt::LeftButton);
    // Neither callback may run: a click on a disabled button must not start a second kill, nor a
    // save once the application is gone.
    EXPECT_TRUE(fixture.take().empty());
    EXPECT_FALSE(fixture.row->killButton()->isEnabled());
    EXPECT_EQ(fixture.row->killButton()->text(), "1");
    EXPECT_EQ(accessibleName(fixture.row->killButton()), "Editor killed");
}

TEST(ProcessRow, ButtonsAnnounceTheirActionOnTheApplication) {
    ProcessRowState state = editor();
    RowFixture fixture(state);
    EXPECT_EQ(accessibleName(fixture.row->killButton()), "Kill Editor");
    EXPECT_EQ(accessibleName(fixture.row->pauseButton()), "Pause Editor");
    QAccessibleInterface* kill = QAccessible::queryAccessibleInterface(fixture.row->killButton());
    ASSERT_NE(kill, nullptr);
    EXPECT_EQ(kill->role(), QAccessible::Button);

    state.pending = PendingAction::kill;
    state.countdown = 2;
    fixture.row->setState(state);
    // The name depends on the pending action, not just on the button: the same widget was "Pause
    // Editor" a moment ago. The kill button meanwhile draws the bare number, so its visible text
    // and its accessible name have to be kept apart.
    EXPECT_EQ(accessibleName(fixture.row->pauseButton()), "Save Editor instead of killing");
    EXPECT_EQ(fixture.row->killButton()->text(), "2");
}

TEST(ProcessRow, ButtonsKeepTheirWidthWhileTheirTextsChange) {
    ProcessRowState state = editor();
    state.offersRestart = true;
    RowFixture fixture(state);
    // Measured once in the first state and compared with each later one. The buttons must reserve
    // room for the widest text they can take, or the figures beside them would shift whenever a
    // countdown starts.
    const int killWidth = fixture.row->killButton()->width();
    const int pauseWidth = fixture.row->pauseButton()->width();
    const QFontMetrics metrics(fixture.row->pauseButton()->font());
    EXPECT_GE(pauseWidth, metrics.horizontalAdvance("Restart"));
    EXPECT_GE(killWidth, metrics.horizontalAdvance("Save"));

    // Walks through idle, paused, a kill countdown and a restart countdown on one row, so the
    // buttons change their texts without being built anew.
    for (const auto& [pending, countdown, restartRow, paused] :
         std::vector<std::tuple<std::optional<PendingAction>, std::optional<int>, bool, bool>>{
             {{}, {}, false, false},
             {{}, {}, false, true},
             {PendingAction::kill, 3, false, false},
             {PendingAction::restart, 2, true, false}}) {
        state.pending = pending;
        state.countdown = countdown;
        state.offersRestart = restartRow;
        state.isPaused = paused;
        fixture.row->setState(state);
        EXPECT_EQ(fixture.row->killButton()->width(), killWidth);
        EXPECT_EQ(fixture.row->pauseButton()->width(), pauseWidth);
    }
    EXPECT_EQ(fixture.row->buttonsWidth(), killWidth + ProcessRow::spacing + pauseWidth);
    // The column sits at the trailing end of the row.
    EXPECT_EQ(fixture.row->pauseButton()->geometry().right(), fixture.row->width() - 1);
}

TEST(ProcessRow, AQuietMemoryRowKeepsTheEmptyPlaceOfItsPauseButton) {
    ProcessRowState state = editor();
    // A memory figure makes the row hide its pause button as long as the application is not
    // paused.
    state.process.memoryBytes = 3 * GiB;
    RowFixture fixture(state);
    RowButton* pause = fixture.row->pauseButton();
    EXPECT_FALSE(pause->isVisible());
    const QRect place = pause->geometry();
    EXPECT_GT(place.width(), 0);
    // The click is sent to the row itself, at the spot the hidden button would cover. The row must
    // not take it for a click on one of its own targets.
    QTest::mouseClick(fixture.row.get(), Qt::LeftButton, {}, place.center());
    EXPECT_TRUE(fixture.take().empty());

    // A paused application needs a way back, so the button appears even on a memory row. It must
    // take exactly the place kept for it, so that nothing else in the row moves.
    state.isPaused = true;
    fixture.row->setState(state);
    EXPECT_TRUE(pause->isVisible());
    EXPECT_EQ(pause->geometry(), place);
    EXPECT_EQ(pause->text(), "Resume");
}

TEST(ProcessRow, IconAndNameOpenTheApplicationTheLoadColumnTogglesTheHistory) {
    ProcessRowState state = editor();
    // Growth gives the row a status line, which the clicks on the gap and on the line itself need.
    state.process.growthBytes = GiB;
    RowFixture fixture(state);
    ProcessRow& row = *fixture.row;
    // Clicks go straight to the row, in its own coordinates, so it is the row's hit testing that
    // decides what they mean. The geometry of a direct child is already in those coordinates.
    QTest::mouseClick(&row, Qt::LeftButton, {}, row.iconView()->geometry().center());
    QTest::mouseClick(&row, Qt::LeftButton, {}, row.nameView()->geometry().center());
    // The gap between the name and its status line.
    QTest::mouseClick(&row, Qt::LeftButton, {},
                      QPoint(row.nameView()->x() + 2, row.nameView()->geometry().bottom() + 1));
    QTest::mouseClick(&row, Qt::LeftButton, {}, row.statusView()->geometry().center());
    // Icon, name, gap and status line count as one target: four clicks, four calls.
    EXPECT_EQ(fixture.take(), (std::vector<std::string>(4, "open")));

    QTest::mouseClick(row.loadView(), Qt::LeftButton);
    EXPECT_EQ(fixture.take(), (std::vector<std::string>{"toggleHistory"}));
    // The load column's trailing padding does nothing.
    const QRect load = row.loadView()->geometry();
    // right() is the last pixel inside the column, so adding 2 lands on the second pixel of the
    // 3-point padding after it.
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(load.right() + 2, load.center().y()));
    // Nor does a press that ends off the name.
    QTest::mousePress(&row, Qt::LeftButton, {}, row.nameView()->geometry().center());
    // The press hit the name but the release lands on the padding. As with an ordinary button,
    // both have to be on the target for the click to count.
    QTest::mouseRelease(&row, Qt::LeftButton, {}, QPoint(load.right() + 2, load.center().y()));
    EXPECT_TRUE(fixture.take().empty());
}

TEST(ProcessRow, TheLoadColumnIsOneButtonThatNamesItsFigureAndSwapsItUnderThePointer) {
    ProcessRowState state = editor();
    // The second figure of the column, which takes the place of the CPU figure while the pointer
    // is over it.
    state.process.footprintBytes = 2 * GiB;
    RowFixture fixture(state);
    LoadColumn* load = fixture.row->loadView();
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(load);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Button);
    // The figures are not offered as separate children; the column is a single stop whose name
    // tells the figure in view.
    EXPECT_EQ(element->childCount(), 0);
    EXPECT_EQ(element->text(QAccessible::Name), "64% CPU");
    EXPECT_EQ(element->text(QAccessible::Description), "Shows CPU over the last 5 hours");
    const int restingWidth = load->width();

    // The enter event is made by hand, so the test does not depend on where the real pointer is.
    // The targets flip at once, without waiting for a fade.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), load->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(load, &enter);
    EXPECT_TRUE(fixture.row->isHoveringLoad());
    EXPECT_EQ(load->targetCpuOpacity(), 0);
    EXPECT_EQ(load->targetMemoryOpacity(), 1);
    EXPECT_EQ(accessibleName(load), "2 GB RAM");
    // Swapping the figures must not resize the column, or the name beside it would jump under the
    // pointer.
    EXPECT_EQ(load->width(), restingWidth);

    // The hover lives on while the list feeds the row new figures.
    state.process.cpuPercent = 12;
    fixture.row->setState(state);
    EXPECT_TRUE(fixture.row->isHoveringLoad());
    // The CPU figure is updated although memory is in view, so the column already has 12% to
    // return to when the pointer leaves.
    EXPECT_EQ(load->cpuFigure(), "12%");
    EXPECT_EQ(accessibleName(load), "2 GB RAM");

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(load, &leave);
    EXPECT_EQ(load->targetCpuOpacity(), 1);
    EXPECT_EQ(accessibleName(load), "12% CPU");
}

// The figures are kept as a picture between ticks: each change of what they show must show.
TEST(ProcessRow, TheLoadColumnRepaintsEachChangeOfItsFigures) {
    LoadColumn load;
    load.setFigures("12%", "2 GB");
    load.resize(load.sizeHint() + QSize(20, 0));
    // grab() paints the widget even though it was never shown, so two pictures differ when the
    // drawn result differs.
    const auto picture = [&load] { return load.grab().toImage(); };
    const QImage first = picture();
    load.setFigures("98%", "2 GB");
    const QImage changed = picture();
    EXPECT_NE(changed, first);
    // Brings the memory figure into view; the next change touches memory alone and has to be
    // visible in the picture.
    load.setFigureOpacities(0, 1);
    const QImage swapped = picture();
    EXPECT_NE(swapped, changed);
    load.setFigures("98%", "3 GB");
    EXPECT_NE(picture(), swapped);
    load.setFigures("98%", "2 GB");
    // Going back to earlier figures must give the identical picture: what is drawn depends on the
    // present figures and opacities, not on the way there.
    EXPECT_EQ(picture(), swapped);
    QPalette palette = load.palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    // The text colour comes from the palette and not through setFigures, so a kept picture has to
    // be dropped on a palette change as well.
    load.setPalette(palette);
    EXPECT_NE(picture(), swapped);
}

TEST(ProcessRow, TheHistoryTakesAFortyFourPointColumnInPlaceOfTheFigures) {
    ProcessRowState state = editor();
    RowFixture fixture(state);
    // The second value is absent. It still counts as a place in the history, which is why four
    // values are expected below.
    state.history = HistoryValues{10.0, std::nullopt, 30.0, 40.0};
    fixture.row->setState(state);
    LoadColumn* load = fixture.row->loadView();
    EXPECT_EQ(load->restingWidth(), 44);
    EXPECT_TRUE(load->showsHistory());
    EXPECT_EQ(load->historyShape().values().size(), 4u);
    EXPECT_EQ(load->targetCpuOpacity(), 0);
    EXPECT_EQ(accessibleName(load), "CPU over the last 5 hours");

    // Without a history the column must return to the figure and its name, not stay empty.
    state.history.reset();
    fixture.row->setState(state);
    EXPECT_FALSE(load->showsHistory());
    EXPECT_EQ(accessibleName(load), "64% CPU");
}

TEST(ProcessRow, TheTemperatureRowShowsItsChipAndBarInPlaceOfTheButtons) {
    ProcessRowState state;
    state.process.id = ProcessLoad::temperatureRowID;
    state.process.displayName = "CPU";
    state.process.temperatureCelsius = 97.6;
    RowFixture fixture(state);
    ProcessRow& row = *fixture.row;
    EXPECT_TRUE(row.iconView()->showsChip());
    EXPECT_FALSE(row.killButton()->isVisible());
    EXPECT_FALSE(row.pauseButton()->isVisible());
    ASSERT_TRUE(row.temperatureBarView()->isVisible());
    EXPECT_EQ(accessibleName(row.temperatureBarView()), "Temperature 97 degrees, bar scale 0 to 105");
    EXPECT_EQ(accessibleName(row.loadView()), "CPU temperature 98°C");
    // The bar covers the hidden buttons' column, which is still measured and reported.
    const QRect buttons = row.killButton()->geometry().united(row.pauseButton()->geometry());
    EXPECT_EQ(row.temperatureBarView()->geometry().left(), buttons.left());
    EXPECT_EQ(row.temperatureBarView()->geometry().width(), buttons.width());
    EXPECT_EQ(row.buttonsWidth(), buttons.width());
    QTest::mouseClick(&row, Qt::LeftButton, {}, buttons.center());
    EXPECT_TRUE(fixture.take().empty());
}

TEST(ProcessRow, ANarrowRowNarrowsTheNameAndKeepsFiguresAndButtons) {
    ProcessRowState state = editor();
    state.process.displayName = "A very long application name that cannot fit in this row";
    // At 900 the name gets the full width it asks for, and the load column and buttons take
    // theirs. These serve as the measure for the narrow row.
    RowFixture wide(state, 900);
    const int loadWidth = wide.row->loadView()->width();
    const int buttons = static_cast<int>(wide.row->buttonsWidth());
    EXPECT_EQ(wide.row->nameView()->width(), wide.row->nameView()->sizeHint().width());

    RowFixture narrow(state, 300);
    EXPECT_EQ(narrow.row->loadView()->width(), loadWidth);
    EXPECT_EQ(static_cast<int>(narrow.row->buttonsWidth()), buttons);
    FadeTruncatedText* name = narrow.row->nameView();
    // All the missing width is taken from the name; the figures and buttons were just shown to be
    // as wide as in the wide row.
    EXPECT_LT(name->width(), name->sizeHint().width());
    // The name ends two spacings before the load column, which ends 3 points before the buttons.
    EXPECT_EQ(name->geometry().right() + 1 + 2 * ProcessRow::spacing, narrow.row->loadView()->x());
    EXPECT_EQ(narrow.row->loadView()->geometry().right() + 1 + 3 + ProcessRow::spacing,
              narrow.row->killButton()->x());
}

TEST(ProcessRow, NewStateUpdatesTheSamePartsInPlace) {
    ProcessRowState state = editor();
    RowFixture fixture(state);
    ProcessRow& row = *fixture.row;
    // The spy is attached after the fixture has set the first state, so just the reports caused by
    // the second one are counted.
    QSignalSpy widths(&row, &ProcessRow::buttonsWidthChanged);
    const QObjectList parts = row.children();
    EXPECT_EQ(row.iconView()->monogram(), "E");

    state.process.cpuPercent = 3;
    state.process.displayName = "éditeur";
    state.isPaused = true;
    row.setState(state);
    // Compares the child pointers in order, so a part that was deleted and made again fails here
    // even if it looks the same.
    EXPECT_EQ(row.children(), parts);
    // The first letter is made upper case as a character, not as a byte: "é" takes two bytes in
    // UTF-8.
    EXPECT_EQ(row.iconView()->monogram(), "É");
    EXPECT_EQ(row.iconView()->targetOpacity(), 0.4);
    EXPECT_EQ(row.nameView()->text(), "éditeur");
    EXPECT_EQ(row.pauseButton()->text(), "Resume");
    EXPECT_EQ(row.loadView()->cpuFigure(), "3%");
    // Same texts' widths: no new width report.
    EXPECT_EQ(widths.count(), 0);
}

TEST(ProcessRow, AssistiveTechnologyHearsTheRowsNameWithItsState) {
    ProcessRowState state = editor();
    state.process.isNotResponding = true;
    RowFixture fixture(state);
    // The same interface is kept through the state changes below, so its description has to be
    // looked up at each call and not fixed when the interface was made.
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(fixture.row.get());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(QAccessible::Name), QString::fromStdString(state.process.displayName));
    EXPECT_EQ(row->text(QAccessible::Description), "Not responding");

    state.process.isNotResponding = false;
    fixture.row->setState(state);
    EXPECT_EQ(row->text(QAccessible::Description), "");
    state.process.growthBytes = GiB;
    fixture.row->setState(state);
    // Growth without minutes gives the amount alone, with no separator after it.
    EXPECT_EQ(row->text(QAccessible::Description), "+1.0 GB");
}

// The share of a picture's pixels in the colour, give or take the text's smoothing.
double shareNear(const QImage& image, const QColor& colour) {
    int near = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Adds up the distances of the three channels. Against FF3B30, a pixel of (255, 80,
            // 70) is 0 + 21 + 22 = 43 away and counts; (255, 100, 90) is 83 away and does not.
            near += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                                std::abs(c.blue() - colour.blue()) <
                            60
                        ? 1
                        : 0;
        }
    }
    // The lower bound of 1 keeps an empty image from dividing by zero; its share is 0.
    return static_cast<double>(near) / std::max(1, image.width() * image.height());
}

TEST(ProcessRow, TheStatusLineIsDrawnInItsToneInsideTheScrollingList) {
    ProcessRowState state = editor();
    state.process.isNotResponding = true;
    // Empty callbacks will do, as this test sends no clicks.
    auto* row = new ProcessRow(ProcessRowCallbacks{});
    row->setState(state);
    row->resize(360, row->naturalHeight());
    // Inside a scroll area the content inherits the viewport's role, whose text colour is another.
    ThinScrollView list([](double) {}, row);
    list.resize(360, row->naturalHeight());
    list.show();
    // The grab is made from the list, so the label's rectangle has to be mapped into the list's
    // coordinates first.
    const QRect status(row->statusView()->mapTo(&list, QPoint(0, 0)), row->statusView()->size());
    const QImage picture = list.grab(status).toImage();
    // Looks at drawn pixels, since the palette can hold the right colour while another role is
    // used for the text. The share is low because thin letters cover little of their rectangle.
    EXPECT_GT(shareNear(picture, QColor(0xFF, 0x3B, 0x30)), 0.03);
}

TEST(ProcessRow, StatusLineShowsInItsTone) {
    ProcessRowState state = editor();
    state.process.isNotResponding = true;
    // Both conditions hold at once, and the line has room for one: not responding comes before
    // growth.
    state.process.growthBytes = GiB;
    RowFixture fixture(state);
    QLabel* status = fixture.row->statusView();
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text(), "Not responding");
    EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(0xFF, 0x3B, 0x30));

    state.process.isNotResponding = false;
    state.process.growthMinutes = 42;
    fixture.row->setState(state);
    EXPECT_EQ(status->text(), QStringLiteral("+1.0 GB · 42 min"));
    EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(0xFF, 0x95, 0x00));

    // The dark appearance has its own orange.
    QPalette dark = fixture.row->palette();
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, Qt::white);
    // No new state follows, so the row must choose the tone again on the palette change itself.
    fixture.row->setPalette(dark);
    EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(0xFF, 0x9F, 0x0A));

    state.process.growthBytes.reset();
    fixture.row->setState(state);
    EXPECT_FALSE(status->isVisible());
}

} // namespace
} // namespace sorv
