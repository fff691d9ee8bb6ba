/*
 * Works out a row's texts, figures and button faces from its `ProcessRowState` and whether the
 * load column is hovered. Results are computed anew on each call, so a changed state shows up at
 * the next question. The row's kind steers the load column: `shownMetric` picks the figure, and
 * the opacity and the announced name follow that choice. The pending action and its countdown
 * steer the two buttons, with `pauseButton` taking its text from `leftLabel`.
 */
#include "ui/list/ProcessRowModel.h"

#include <QTextBoundaryFinder>

#include <cmath>
#include <limits>

namespace sorv {
namespace {

constexpr double bytesPerGiB = 1073741824.0;
constexpr std::uint64_t bytesPerMiB = 1048576;

// Rounds halves away from zero, or truncates; a figure that no whole number can show is "?" alone.
QString wholeFigure(double value, bool roundIt, const QString& unit) {
    const double whole = roundIt ? std::round(value) : std::trunc(value);
    // The limit lies just under the largest `qint64`, about 9.22e18. Casting a double outside that
    // range is undefined behaviour, so this check has to come before the cast below.
    if (!std::isfinite(whole) || whole >= 9.2e18 || whole <= -9.2e18) {
        return QStringLiteral("?");
    }
    return QString::number(static_cast<qint64>(whole)) + unit;
}

} // namespace

// The state is held by reference, not copied: it must outlive the model, and a temporary state
// would dangle as soon as the full expression that built the model ends.
ProcessRowModel::ProcessRowModel(const ProcessRowState& state, bool hoveringLoad)
    : state_(state), hoveringLoad_(hoveringLoad) {}

RowKind ProcessRowModel::kindOf(const ProcessLoad& process) {
    if (process.temperatureCelsius) {
        return RowKind::temperature;
    }
    // Presence decides, not the amount: a `memoryBytes` of 0 still makes a memory row.
    return process.memoryBytes ? RowKind::memory : RowKind::cpu;
}

QString ProcessRowModel::monogram(const QString& name) {
    // Walking by grapheme keeps a letter together with its combining accents. For "-firefox" the
    // hyphen is skipped and "F" comes back. An empty name has no next boundary and falls through
    // to the question mark.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    qsizetype start = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end != -1; end = graphemes.toNextBoundary()) {
        const QString character = name.mid(start, end - start);
        // Decoding to UCS-4 joins surrogate pairs, so letters outside the basic plane are
        // recognised. Only the first code point of the cluster is tested; marks after it don't
        // count.
        const char32_t base = character.toUcs4().value(0);
        if (QChar::isLetterOrNumber(base)) {
            return character.toUpper();
        }
        start = end;
    }
    return QStringLiteral("?");
}

QString ProcessRowModel::growthLabel(std::uint64_t bytes) {
    // Units are binary although labelled GB and MB: 1610612736 bytes divide to 1.5 and give "1.5
    // GB".
    const double gib = static_cast<double>(bytes) / bytesPerGiB;
    if (gib >= 1) {
        return QString::asprintf("%.1f GB", gib);
    }
    // Whole division drops the remainder, and the floor of 1 keeps a small growth from reading as
    // zero: 700000 bytes give "1 MB".
    const std::uint64_t mib = std::max<std::uint64_t>(1, bytes / bytesPerMiB);
    return QStringLiteral("%1 MB").arg(mib);
}

QString ProcessRowModel::pauseRefusedText() {
    return QStringLiteral("Unsafe to pause");
}

QString ProcessRowModel::pauseRefusedDescription() {
    return QStringLiteral("Not paused: Sorv can't save the list that resumes it");
}

QString ProcessRowModel::figure(LoadMetric metric) const {
    const ProcessLoad& process = state_.process;
    // A temperature row has a single figure, so `metric` makes no difference to it.
    if (process.temperatureCelsius) {
        return wholeFigure(*process.temperatureCelsius, true, QStringLiteral("°C"));
    }
    if (metric == LoadMetric::memory) {
        const std::uint64_t bytes = process.memoryBytes.value_or(process.footprintBytes.value_or(0));
        // Memory is rounded to whole gibibytes but not below 1: 0.3 shows "1 GB" and 2.5 shows "3
        // GB".
        const double gib = std::max(1.0, std::round(static_cast<double>(bytes) / bytesPerGiB));
        return wholeFigure(gib, true, QStringLiteral(" GB"));
    }
    // CPU is cut off rather than rounded, so 99.9 reads "99%".
    return wholeFigure(process.cpuPercent, false, QStringLiteral("%"));
}

std::optional<StatusLine> ProcessRowModel::statusLine() const {
    const ProcessLoad& process = state_.process;
    // The answer to the user's own click comes first.
    if (state_.pauseRefused) {
        return StatusLine{pauseRefusedText(), StatusLine::Tone::red};
    }
    if (process.isNotResponding) {
        return StatusLine{QStringLiteral("Not responding"), StatusLine::Tone::red};
    }
    // Growth comes last, so it is told only when neither red line applies. With 1610612736 bytes
    // and 10 minutes the text is "+1.5 GB · 10 min"; without minutes it ends after the size.
    if (!process.growthBytes) {
        return std::nullopt;
    }
    QString text = QStringLiteral("+") + growthLabel(*process.growthBytes);
    if (process.growthMinutes) {
        text += QStringLiteral(" · %1 min").arg(*process.growthMinutes);
    }
    return StatusLine{text, StatusLine::Tone::orange};
}

LoadMetric ProcessRowModel::shownMetric() const {
    const bool hasFootprint = state_.process.footprintBytes.has_value();
    switch (kind()) {
    case RowKind::memory:
        return hoveringLoad_ ? LoadMetric::cpu : LoadMetric::memory;
    case RowKind::temperature:
    case RowKind::cpu:
        // Hovering swaps to memory only if a footprint was measured. Without that condition a CPU
        // row would fall back to 0 bytes in `figure` and claim "1 GB".
        return hoveringLoad_ && hasFootprint ? LoadMetric::memory : LoadMetric::cpu;
    }
    return LoadMetric::cpu;
}

double ProcessRowModel::figureOpacity(LoadMetric metric) const {
    // Presence counts here too: a history that holds no values yet already hides both figures.
    if (state_.history) {
        return 0;
    }
    return metric == shownMetric() ? 1 : 0;
}

QString ProcessRowModel::rowAccessibleDescription() const {
    if (state_.pauseRefused) {
        return pauseRefusedDescription();
    }
    const auto status = statusLine();
    return status ? status->text : QString();
}

QString ProcessRowModel::loadAccessibleName() const {
    if (kind() == RowKind::temperature) {
        return QStringLiteral("CPU temperature ") + figure(LoadMetric::cpu);
    }
    if (state_.history) {
        return QStringLiteral("CPU over the last 5 hours");
    }
    // The same choice drives `figureOpacity`, so the announced figure is the visible one, also
    // while hovering.
    const LoadMetric metric = shownMetric();
    return figure(metric) + (metric == LoadMetric::cpu ? QStringLiteral(" CPU") : QStringLiteral(" RAM"));
}

QString ProcessRowModel::loadAccessibleHint() const {
    return state_.history ? QStringLiteral("Hides the CPU history")
                          : QStringLiteral("Shows CPU over the last 5 hours");
}

// Starts as a plain Kill button and changes with the pending action. The button whose action is
// pending carries the countdown and the other one becomes Save: with a kill pending and 3 seconds
// left, this one reads "3" and the left one "Save"; with a restart pending it is the other way
// round.
RowButtonFace ProcessRowModel::killButton() const {
    RowButtonFace face{QStringLiteral("Kill"), RowAction::kill, !state_.isKilled, true, true, QString()};
    if (state_.pending == PendingAction::restart) {
        face.text = QStringLiteral("Save");
        face.action = RowAction::save;
        face.destructive = false;
    } else if (state_.pending == PendingAction::kill && state_.countdown) {
        face.text = QString::number(*state_.countdown);
    }
    // A finished kill outranks a pending action in the name, whatever the button's text says.
    if (state_.isKilled) {
        face.accessibleName = name() + QStringLiteral(" killed");
    } else if (state_.pending == PendingAction::restart) {
        face.accessibleName = QStringLiteral("Save ") + name() + QStringLiteral(" instead of restarting");
    } else {
        face.accessibleName = QStringLiteral("Kill ") + name();
    }
    return face;
}

// A pending action decides before the row's lasting state does, and an offered restart hides the
// choice between Resume and Pause.
QString ProcessRowModel::leftLabel() const {
    if (state_.pending == PendingAction::kill) {
        return QStringLiteral("Save");
    }
    if (state_.pending == PendingAction::restart) {
        return state_.countdown ? QString::number(*state_.countdown) : QStringLiteral("Restart");
    }
    if (state_.offersRestart) {
        return QStringLiteral("Restart");
    }
    return state_.isPaused ? QStringLiteral("Resume") : QStringLiteral("Pause");
}

RowButtonFace ProcessRowModel::pauseButton() const {
    RowButtonFace face{leftLabel(), RowAction::togglePause, !state_.isKilled, true, false, QString()};
    if (state_.pending == PendingAction::kill) {
        face.action = RowAction::save;
        face.accessibleName = QStringLiteral("Save ") + name() + QStringLiteral(" instead of killing");
    } else {
        face.action = state_.offersRestart ? RowAction::restart : RowAction::togglePause;
        face.accessibleName = face.text + QStringLiteral(" ") + name();
    }
    // A memory row has its left button only while there is something to resume or a pending action
    // to settle. An offered restart skips this test and leaves the button visible.
    if (kind() == RowKind::memory && !state_.offersRestart) {
        face.visible = state_.isPaused || state_.pending.has_value();
    }
    return face;
}

QStringList ProcessRowModel::killReferenceWords() {
    return {QStringLiteral("Kill"), QStringLiteral("Save")};
}

QStringList ProcessRowModel::pauseReferenceWords() {
    return {QStringLiteral("Resume"), QStringLiteral("Restart")};
}

} // namespace sorv
