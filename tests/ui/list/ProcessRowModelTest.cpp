/*
 * Checks how ProcessRowModel turns a ProcessRowState and a hover flag into what a row shows:
 * figures, status line, button faces, opacities and accessible names. No widget is created; the
 * tests set fields of a state, build a fresh model from it and compare the answers. Three builders
 * give the row kinds, cpu, memory and temperature, and most tests run a table of states that pins
 * down which field wins when several are set. The last test covers ButtonsWidthKey, which folds
 * reported widths into one.
 */
#include "ui/list/ProcessRowModel.h"
#include "ui/list/ProcessRow.h"

#include <gtest/gtest.h>

#include <string>

namespace sorv {
namespace {

// Sizes count in steps of 1024 although the labels say GB and MB, which is why one byte less than
// this reads as 1023 MB.
constexpr std::uint64_t GiB = 1ull << 30;
constexpr std::uint64_t MiB = 1ull << 20;

// With neither listed memory nor the temperature id this is a cpu row. The share of 42.7 tells
// truncating from rounding: the tests expect 42%, not 43%.
ProcessRowState cpuRow(std::string name = "Editor") {
    ProcessRowState state;
    state.process.id = 4242;
    state.process.displayName = std::move(name);
    state.process.cpuPercent = 42.7;
    return state;
}

// Setting memoryBytes is what makes this a memory row; the CPU share stays, since hovering shows
// it.
ProcessRowState memoryRow() {
    ProcessRowState state = cpuRow();
    state.process.memoryBytes = 3 * GiB;
    return state;
}

// Uses the id reserved for the temperature row instead of a process id, together with the degrees
// to show.
ProcessRowState temperatureRow(double celsius) {
    ProcessRowState state;
    state.process.id = ProcessLoad::temperatureRowID;
    state.process.displayName = "CPU";
    state.process.cpuPercent = 12;
    state.process.temperatureCelsius = celsius;
    return state;
}

TEST(ProcessRowModel, MonogramIsTheFirstLetterOrNumberAsAWholeCharacterInUpperCase) {
    // Leading marks and spaces are skipped, so "_tool" gives T, and a name with no letter or
    // number gives a question mark. The result is a string, not one code unit: upper case turns ß
    // into two letters, and a combining accent stays with its letter.
    const struct {
        QString name;
        QString monogram;
    } cases[] = {
        {"", "?"},
        {"---", "?"},
        {"  ", "?"},
        {"9to5", "9"},
        {"_tool", "T"},
        {"éclair", "É"},
        // A letter followed by a combining accent is one character.
        {QStringLiteral("e\u0301clair"), QStringLiteral("E\u0301")},
        {QStringLiteral("ßtraße"), "SS"},
        {QStringLiteral("«дом»"), QStringLiteral("Д")},
        {QStringLiteral("½ life"), QStringLiteral("½")},
        {"firefox-esr", "F"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProcessRowModel::monogram(c.name), c.monogram) << c.name.toStdString();
    }
}

TEST(ProcessRowModel, GrowthLabelUsesGigabytesFromOneGibibyteAndWholeMegabytesBelow) {
    // From 1 GiB up the label has one decimal; below that it is whole MB, cut and not rounded, but
    // at least 1. So 5.5 MiB gives 5 MB, and 100 bytes, which would cut to 0, give 1 MB.
    const struct {
        std::uint64_t bytes;
        QString label;
    } cases[] = {
        {GiB, "1.0 GB"}, {GiB - 1, "1023 MB"},    {100, "1 MB"},
        {0, "1 MB"},     {3 * GiB / 2, "1.5 GB"}, {MiB * 5 + MiB / 2, "5 MB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProcessRowModel::growthLabel(c.bytes), c.label) << c.bytes;
    }
}

TEST(ProcessRowModel, FiguresTruncateTheShareRoundTheGigabytesAndTheTemperature) {
    const auto figureOf = [](ProcessRowState state, LoadMetric metric) {
        return ProcessRowModel(state).figure(metric);
    };
    ProcessRowState row = cpuRow();
    // The share is cut, so 99.9 does not claim a full 100%. NaN has no whole number to show and
    // becomes a question mark.
    const struct {
        double cpu;
        QString text;
    } shares[] = {{99.9, "99%"}, {0.4, "0%"}, {100, "100%"}, {std::nan(""), "?"}};
    for (const auto& c : shares) {
        row.process.cpuPercent = c.cpu;
        EXPECT_EQ(figureOf(row, LoadMetric::cpu), c.text) << c.cpu;
    }

    // Gigabytes are rounded and never shown below 1: 1.4 GiB gives 1 GB, 1.5 GiB gives 2 GB, and
    // both zero and no value at all give 1 GB. The footprint counts only when there is no listed
    // memory.
    const struct {
        std::optional<std::uint64_t> memory;
        std::optional<std::uint64_t> footprint;
        QString text;
    } memories[] = {
        {GiB * 14 / 10, std::nullopt, "1 GB"},
        {GiB * 15 / 10, std::nullopt, "2 GB"},
        {0, std::nullopt, "1 GB"},
        {std::nullopt, std::nullopt, "1 GB"},
        {std::nullopt, 7 * GiB, "7 GB"},
        // The listed memory wins over the footprint.
        {3 * GiB, 9 * GiB, "3 GB"},
    };
    for (const auto& c : memories) {
        // Both fields are set on each turn, empty ones too, so no value is left over from the case
        // before.
        row.process.memoryBytes = c.memory;
        row.process.footprintBytes = c.footprint;
        EXPECT_EQ(figureOf(row, LoadMetric::memory), c.text) << c.text.toStdString();
    }

    // The temperature row shows its degrees whatever the metric.
    for (const LoadMetric metric : {LoadMetric::cpu, LoadMetric::memory}) {
        // Degrees are rounded, unlike the CPU share: 96.5 gives 97 and 96.4 gives 96.
        EXPECT_EQ(figureOf(temperatureRow(96.5), metric), "97°C");
        EXPECT_EQ(figureOf(temperatureRow(96.4), metric), "96°C");
    }
}

TEST(ProcessRowModel, StatusLineNamesAHangBeforeAnyGrowth) {
    ProcessRowState row = cpuRow();
    // A row with nothing to report has no status line at all, rather than one with an empty text.
    EXPECT_FALSE(ProcessRowModel(row).statusLine());

    row.process.growthBytes = 3 * GiB / 2;
    row.process.growthMinutes = 42;
    auto status = ProcessRowModel(row).statusLine();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->text, QStringLiteral("+1.5 GB · 42 min"));
    EXPECT_EQ(status->tone, StatusLine::Tone::orange);

    // Without the minutes the label ends after the size, with no separator left over.
    row.process.growthMinutes.reset();
    EXPECT_EQ(ProcessRowModel(row).statusLine()->text, "+1.5 GB");

    // The growth is still set here, so this shows that the hang replaces it, in text and in tone.
    row.process.isNotResponding = true;
    status = ProcessRowModel(row).statusLine();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->text, "Not responding");
    EXPECT_EQ(status->tone, StatusLine::Tone::red);
}

TEST(ProcessRowModel, ARefusedPauseSaysWhyBeforeAnyOtherState) {
    ProcessRowState row = cpuRow();
    // Three reasons hold at once, so the text shows which one wins: the refused pause, then the
    // hang, and the growth last.
    row.process.isNotResponding = true;
    row.process.growthBytes = GiB;
    row.pauseRefused = true;
    const auto status = ProcessRowModel(row).statusLine();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->text, "Unsafe to pause");
    EXPECT_EQ(status->tone, StatusLine::Tone::red);
    // Assistive technology has room for the whole reason.
    EXPECT_EQ(ProcessRowModel(row).rowAccessibleDescription(),
              "Not paused: Sorv can't save the list that resumes it");

    // Once the refusal is cleared the hang beneath it shows again, and the accessible description
    // is back to the words of the status line.
    row.pauseRefused = false;
    EXPECT_EQ(ProcessRowModel(row).statusLine()->text, "Not responding");
    EXPECT_EQ(ProcessRowModel(row).rowAccessibleDescription(), "Not responding");
}

TEST(ProcessRowModel, HoverSwapsTheFigureByRowKindAndTheLabelFollowsIt) {
    ProcessRowState cpuWithFootprint = cpuRow();
    cpuWithFootprint.process.footprintBytes = 2 * GiB;
    ProcessRowState temperatureWithFootprint = temperatureRow(70);
    temperatureWithFootprint.process.footprintBytes = 2 * GiB;
    // A memory row swaps to CPU on hover. The other kinds swap to memory only if they have a
    // footprint, and otherwise keep their figure. A temperature row's label names the temperature
    // in both states, even where the metric changes with a footprint.
    const struct {
        const char* kind;
        ProcessRowState state;
        LoadMetric resting;
        LoadMetric hovered;
        QString restingLabel;
        QString hoveredLabel;
    } cases[] = {
        {"memory", memoryRow(), LoadMetric::memory, LoadMetric::cpu, "3 GB RAM", "42% CPU"},
        {"cpu with footprint", cpuWithFootprint, LoadMetric::cpu, LoadMetric::memory, "42% CPU", "2 GB RAM"},
        {"cpu without footprint", cpuRow(), LoadMetric::cpu, LoadMetric::cpu, "42% CPU", "42% CPU"},
        {"temperature", temperatureRow(70), LoadMetric::cpu, LoadMetric::cpu, "CPU temperature 70°C",
         "CPU temperature 70°C"},
        {"temperature with footprint", temperatureWithFootprint, LoadMetric::cpu, LoadMetric::memory,
         "CPU temperature 70°C", "CPU temperature 70°C"},
    };
    for (const auto& c : cases) {
        for (const bool hovering : {false, true}) {
            const ProcessRowModel model(c.state, hovering);
            const LoadMetric shown = hovering ? c.hovered : c.resting;
            // Exactly one of the two figures is opaque, so the one not shown is checked to be
            // fully transparent as well.
            const LoadMetric other = shown == LoadMetric::cpu ? LoadMetric::memory : LoadMetric::cpu;
            EXPECT_EQ(model.shownMetric(), shown) << c.kind << hovering;
            EXPECT_EQ(model.figureOpacity(shown), 1) << c.kind << hovering;
            EXPECT_EQ(model.figureOpacity(other), 0) << c.kind << hovering;
            EXPECT_EQ(model.loadAccessibleName(), hovering ? c.hoveredLabel : c.restingLabel) << c.kind;
            EXPECT_EQ(model.loadAccessibleHint(), "Shows CPU over the last 5 hours");
        }
    }
}

TEST(ProcessRowModel, WithTheHistoryBothFiguresHideAndTheColumnNamesTheHistory) {
    ProcessRowState row = memoryRow();
    // An empty HistoryValues is enough: its presence switches the column, whatever it holds. A
    // memory row is used because hovering would otherwise swap its figure, and with the history
    // open it must not.
    row.history = HistoryValues{};
    for (const bool hovering : {false, true}) {
        const ProcessRowModel model(row, hovering);
        EXPECT_EQ(model.figureOpacity(LoadMetric::cpu), 0);
        EXPECT_EQ(model.figureOpacity(LoadMetric::memory), 0);
        EXPECT_EQ(model.loadAccessibleName(), "CPU over the last 5 hours");
        EXPECT_EQ(model.loadAccessibleHint(), "Hides the CPU history");
    }
}

// One row of the table below: the fields from pending to paused are put into the state, the rest
// are the expected button faces, and the name tells in a failure which case broke.
struct ButtonCase {
    const char* name;
    std::optional<PendingAction> pending;
    std::optional<int> countdown;
    bool offersRestart;
    bool paused;
    QString killText;
    RowAction killAction;
    QString pauseText;
    RowAction pauseAction;
};

TEST(ProcessRowModel, ButtonTextsAndActionsFollowThePendingActionAndItsCountdown) {
    using enum RowAction;
    const auto killing = PendingAction::kill;
    const auto restarting = PendingAction::restart;
    // The button whose action is pending shows the countdown, and the other one becomes Save. In
    // "kill at 3" the kill button reads 3 and the pause button Save; in "restart at 2" it is the
    // other way round. Without a countdown the button keeps its word. Where no save takes its
    // place, the pause button acts as restart if the row offers one and as togglePause if not,
    // even while a restart is pending.
    const ButtonCase cases[] = {
        {"idle", {}, {}, false, false, "Kill", RowAction::kill, "Pause", togglePause},
        {"idle paused", {}, {}, false, true, "Kill", RowAction::kill, "Resume", togglePause},
        {"idle restart row", {}, {}, true, false, "Kill", RowAction::kill, "Restart", RowAction::restart},
        {"idle paused restart row",
         {},
         {},
         true,
         true,
         "Kill",
         RowAction::kill,
         "Restart",
         RowAction::restart},
        // A countdown without a pending action shows no digits.
        {"stray countdown", {}, 2, false, false, "Kill", RowAction::kill, "Pause", togglePause},
        {"kill at 3", killing, 3, false, false, "3", RowAction::kill, "Save", save},
        {"kill at 1 on a restart row", killing, 1, true, true, "1", RowAction::kill, "Save", save},
        {"kill without countdown", killing, {}, false, false, "Kill", RowAction::kill, "Save", save},
        {"restart at 2", restarting, 2, true, false, "Save", save, "2", RowAction::restart},
        {"restart at 2 elsewhere", restarting, 2, false, true, "Save", save, "2", togglePause},
        {"restart without countdown",
         restarting,
         {},
         true,
         false,
         "Save",
         save,
         "Restart",
         RowAction::restart},
        {"restart without countdown elsewhere",
         restarting,
         {},
         false,
         false,
         "Save",
         save,
         "Restart",
         togglePause},
    };
    for (const ButtonCase& c : cases) {
        ProcessRowState row = cpuRow();
        row.pending = c.pending;
        row.countdown = c.countdown;
        row.offersRestart = c.offersRestart;
        row.isPaused = c.paused;
        const ProcessRowModel model(row);
        const RowButtonFace killButton = model.killButton();
        const RowButtonFace pauseButton = model.pauseButton();
        EXPECT_EQ(killButton.text, c.killText) << c.name;
        EXPECT_EQ(killButton.action, c.killAction) << c.name;
        EXPECT_EQ(pauseButton.text, c.pauseText) << c.name;
        // The left label has to carry the same words as the pause button in every case.
        EXPECT_EQ(model.leftLabel(), c.pauseText) << c.name;
        EXPECT_EQ(pauseButton.action, c.pauseAction) << c.name;
        // An empty optional differs from any value, so idle rows expect true as well. Only a
        // pending restart expects false, since the kill button then saves.
        EXPECT_EQ(killButton.destructive, c.pending != restarting) << c.name;
        EXPECT_FALSE(pauseButton.destructive) << c.name;
        // None of these fields may disable or hide a button on a cpu row; that is left to a killed
        // row and to the memory rows tested below.
        EXPECT_TRUE(killButton.enabled && pauseButton.enabled) << c.name;
        EXPECT_TRUE(killButton.visible && pauseButton.visible) << c.name;
    }
}

TEST(ProcessRowModel, AKilledRowDisablesBothButtonsAndKeepsTheirTexts) {
    for (const auto pending : {std::optional<PendingAction>(), std::optional(PendingAction::kill),
                               std::optional(PendingAction::restart)}) {
        ProcessRowState row = cpuRow();
        row.pending = pending;
        // Set even when nothing is pending, where the texts must show no digit.
        row.countdown = 1;
        row.offersRestart = true;
        // Both texts are read before the row is marked as killed, to compare with afterwards: a
        // kill button that read 1 must still read 1 once it is disabled.
        const QString killText = ProcessRowModel(row).killButton().text;
        const QString pauseText = ProcessRowModel(row).pauseButton().text;
        row.isKilled = true;
        const ProcessRowModel model(row);
        EXPECT_FALSE(model.killButton().enabled);
        EXPECT_FALSE(model.pauseButton().enabled);
        EXPECT_EQ(model.killButton().text, killText);
        EXPECT_EQ(model.pauseButton().text, pauseText);
        // The name now reports the outcome instead of an action, whatever was pending.
        EXPECT_EQ(model.killButton().accessibleName, "Editor killed");
    }
}

TEST(ProcessRowModel, ButtonAccessibilityNamesSayWhatAClickDoesToTheApplication) {
    // The names carry the application's name, and a button that has become Save also says what it
    // would replace, killing or restarting.
    const struct {
        std::optional<PendingAction> pending;
        std::optional<int> countdown;
        bool offersRestart;
        bool paused;
        QString kill;
        QString pause;
    } cases[] = {
        {{}, {}, false, false, "Kill Editor", "Pause Editor"},
        {{}, {}, false, true, "Kill Editor", "Resume Editor"},
        {{}, {}, true, false, "Kill Editor", "Restart Editor"},
        {PendingAction::kill, 2, false, false, "Kill Editor", "Save Editor instead of killing"},
        {PendingAction::restart, 2, true, false, "Save Editor instead of restarting", "2 Editor"},
        {PendingAction::restart, 1, true, false, "Save Editor instead of restarting", "1 Editor"},
    };
    for (const auto& c : cases) {
        ProcessRowState row = cpuRow();
        row.pending = c.pending;
        row.countdown = c.countdown;
        row.offersRestart = c.offersRestart;
        row.isPaused = c.paused;
        const ProcessRowModel model(row);
        EXPECT_EQ(model.killButton().accessibleName, c.kill);
        EXPECT_EQ(model.pauseButton().accessibleName, c.pause);
    }
}

TEST(ProcessRowModel, AMemoryRowShowsItsPauseButtonOnlyWhenPausedActingOrARestartRow) {
    // An idle memory row hides its pause button. A paused row needs it to resume, a pending action
    // needs it for Save or the countdown, and a restart row needs it to offer the restart.
    const struct {
        bool paused;
        std::optional<PendingAction> pending;
        bool offersRestart;
        bool visible;
    } cases[] = {
        {false, {}, false, false},
        {true, {}, false, true},
        {false, PendingAction::kill, false, true},
        {false, PendingAction::restart, false, true},
        {false, {}, true, true},
    };
    for (const auto& c : cases) {
        ProcessRowState row = memoryRow();
        row.isPaused = c.paused;
        row.pending = c.pending;
        // The countdown is set only together with a pending action, so the idle cases stay free of
        // stray digits.
        row.countdown = c.pending ? std::optional(3) : std::nullopt;
        row.offersRestart = c.offersRestart;
        const ProcessRowModel model(row);
        EXPECT_EQ(model.pauseButton().visible, c.visible);
        EXPECT_TRUE(model.killButton().visible);
    }
    // A CPU row always shows both.
    EXPECT_TRUE(ProcessRowModel(cpuRow()).pauseButton().visible);
}

TEST(ProcessRowModel, RowKindsAndTheirTiles) {
    // The temperature row is no process to act on: it has the chip tile in place of buttons,
    // whatever its degrees.
    EXPECT_EQ(ProcessRowModel(temperatureRow(50)).kind(), RowKind::temperature);
    EXPECT_TRUE(ProcessRowModel(temperatureRow(50)).showsChipTile());
    EXPECT_FALSE(ProcessRowModel(temperatureRow(50)).showsButtons());
    EXPECT_EQ(ProcessRowModel(memoryRow()).kind(), RowKind::memory);
    EXPECT_EQ(ProcessRowModel(cpuRow()).kind(), RowKind::cpu);
    EXPECT_TRUE(ProcessRowModel(cpuRow()).showsButtons());

    ProcessRowState paused = cpuRow();
    paused.isPaused = true;
    // A paused row dims only through this value; the same row without the pause is fully opaque.
    EXPECT_EQ(ProcessRowModel(paused).iconOpacity(), 0.4);
    EXPECT_EQ(ProcessRowModel(cpuRow()).iconOpacity(), 1.0);
}

TEST(ButtonsWidthKey, KeepsTheWidestReportAndIgnoresNotANumber) {
    // Folding starts from the key's default. The value goes to 120, stays there for 90 and for
    // NaN, rises to 133.5 and ignores the final 10.
    double value = ButtonsWidthKey::defaultValue;
    for (const double report : {120.0, 90.0, std::nan(""), 133.5, 10.0}) {
        value = ButtonsWidthKey::reduce(value, report);
    }
    EXPECT_EQ(value, 133.5);
    // NaN as the very first report must not stick either, since each later comparison with it
    // would be false.
    EXPECT_EQ(ButtonsWidthKey::reduce(0, std::nan("")), 0);
}

} // namespace
} // namespace sorv
